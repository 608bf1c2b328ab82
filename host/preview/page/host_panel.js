// The Host card: the choices a host makes where the gauges leave them open,
// a select for each (a number field for the update rate), those away from
// the default marked. A change goes to the host at once and every page
// hears of it; a refused one is logged and the card shows the host again.
import { $ } from './dom.js';
import { log } from './event_log.js';
import { send } from './api.js';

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

// Shows the host's choices as the server lists them (GET /api/host).
function showHost(host) {
  card.hidden = false;
  description.textContent = host.description;
  box.textContent = '';
  for (const choice of host.choices) {
    const changed = choice.value !== choice.default;
    const label = document.createElement('label');
    label.htmlFor = 'host-' + choice.name;
    label.textContent = (changed ? '● ' : '') + choice.name;
    label.title = choice.what + (changed ? ' (default: ' + choice.default + ')' : '');
    const input = control(choice);
    input.dataset.changed = String(changed);
    if (changed) {
      label.style.color = changedColour;
      input.style.outline = '1px solid ' + changedColour;
    }
    box.append(label, input);
  }
}

async function loadHost() {
  const response = await fetch('/api/host', { cache: 'no-store' });
  if (response.ok) showHost(await response.json());
}

async function change(name, value) {
  const { ok, answer } = await send('PUT', '/api/host/' + encodeURIComponent(name) + '?value=' + encodeURIComponent(value));
  if (ok) {
    log('host', name + '=' + value + ': the panel now runs on ' + answer.description);
    showHost(answer);
  } else {
    loadHost();  // back to what the host holds
  }
}

// Fetched with the rest of the state on every (re)connection; a change from
// any page comes on the event stream.
document.addEventListener('panel-state', () => { loadHost().catch(() => {}); });
document.addEventListener('host-choices', (e) => showHost(e.detail));
