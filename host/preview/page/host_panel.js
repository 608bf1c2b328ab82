// The Host card: the choices a host makes where the gauges leave them open,
// a select for each (a number field for the update rate), those away from
// the default marked. A change goes to the host at once and every page
// hears of it; a refused one is logged and the card shows the host again.
import { $ } from './dom.js';
import { log } from './event_log.js';
import { send } from './api.js';
import { bench } from './bench.js';

const card = document.createElement('section');
card.className = 'card';
card.id = 'host-card';
card.hidden = true;  // until the host has said what it is
const title = document.createElement('h2');
const description = document.createElement('small');
description.id = 'host-description';
title.append('Host ', description);
const box = document.createElement('div');
box.id = 'host-choices';
Object.assign(box.style, { display: 'grid', gridTemplateColumns: 'auto 1fr', gap: '6px 10px', alignItems: 'center' });
card.append(title, box);
// Last at the side, below the event log: the cards above keep their places.
document.querySelector('aside.side').append(card);

const changedColour = 'var(--accent)';

function meaningOf(choice, value) {
  const known = choice.values.find((v) => v.value === value);
  return known ? known.meaning : choice.what;
}

function control(choice) {
  let input;
  if (choice.range) {
    input = document.createElement('input');
    input.type = 'number';
    input.min = String(choice.range.min);
    input.max = String(choice.range.max);
    input.step = 'any';
    input.value = choice.value;
  } else {
    input = document.createElement('select');
    for (const v of choice.values) {
      const option = document.createElement('option');
      option.value = v.value;
      option.textContent = v.value + (v.value === choice.default ? ' (default)' : '');
      option.title = v.meaning;
      input.append(option);
    }
    input.value = choice.value;
  }
  input.id = 'host-' + choice.name;
  input.dataset.choice = choice.name;
  input.title = meaningOf(choice, choice.value);
  input.addEventListener('change', () => change(choice.name, input.value));
  return input;
}

// Marks a choice off its default, or clears the mark.
function mark(label, input, choice) {
  const changed = choice.value !== choice.default;
  label.textContent = (changed ? '● ' : '') + choice.name;
  label.title = choice.what + (changed ? ' (default: ' + choice.default + ')' : '');
  label.style.color = changed ? changedColour : '';
  input.style.outline = changed ? '1px solid ' + changedColour : '';
  input.dataset.changed = String(changed);
  input.title = meaningOf(choice, choice.value);
}

// Shows the host's choices as the server lists them (GET /api/host). The
// controls are made once and then kept, so a field being typed in is not
// swept away by news from the host (unless `force`: a refused value goes).
function showHost(host, force = false) {
  card.hidden = false;
  description.textContent = host.description;
  for (const choice of host.choices) {
    let input = $('host-' + choice.name);
    let label = box.querySelector('label[for="host-' + choice.name + '"]');
    if (!input || !label) {
      label = document.createElement('label');
      label.htmlFor = 'host-' + choice.name;
      input = control(choice);
      box.append(label, input);
    } else if (force || document.activeElement !== input || input.tagName === 'SELECT') {
      input.value = choice.value;
    }
    mark(label, input, choice);
  }
}

async function loadHost(force = false) {
  const response = await fetch('/api/host', { cache: 'no-store' });
  if (response.ok) showHost(await response.json(), force);
}

async function change(name, value) {
  const { ok, answer } = await send('PUT', '/api/host/' + encodeURIComponent(name) + '?value=' + encodeURIComponent(value));
  if (ok) {
    log('host', name + '=' + value + ': the panel now runs on ' + answer.description);
    showHost(answer);
  } else {
    loadHost(true);  // back to what the host holds
  }
}

// Fetched with the rest of the state on every (re)connection; a change from
// any page comes on the event stream.
document.addEventListener('panel-state', () => { loadHost().catch(() => {}); });
// The render command ("Copy as command") draws on the host the panel runs on.
async function refreshRenderCommand() {
  const response = await fetch('/api/state', { cache: 'no-store' });
  if (response.ok && bench.state) bench.state.render_args = (await response.json()).render_args;
}

document.addEventListener('host-choices', (e) => {
  showHost(e.detail);
  refreshRenderCommand().catch(() => {});
});
