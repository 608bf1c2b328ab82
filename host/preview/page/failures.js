// The failure keys as toggles.
import { $ } from './dom.js';
import { log } from './event_log.js';
import { send, noteChange } from './api.js';

export function buildFailures(failures) {
  $('failures-card').hidden = failures.length === 0;
  const box = $('failures');
  box.textContent = '';
  for (const failure of failures) {
    const button = document.createElement('button');
    button.className = 'failure';
    button.textContent = failure.name;
    button.dataset.key = failure.key;
    button.setAttribute('aria-pressed', String(failure.raised));
    button.addEventListener('click', async () => {
      const raise = button.getAttribute('aria-pressed') !== 'true';
      const { ok } = await send('POST', '/api/failures/' + failure.key, raise ? '1' : '0');
      if (ok) {
        log('failure', failure.name + (raise ? ' raised' : ' cleared'));
        noteChange('failure', { key: failure.key, raised: raise });
      }
    });
    box.append(button);
  }
}
