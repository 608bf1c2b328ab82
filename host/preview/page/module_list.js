// The modules card: each module's file, its version (loads so far) and why
// its last reload was refused.
import { $ } from './dom.js';

export function buildModules(modules) {
  const list = $('modules');
  list.textContent = '';
  for (const module of modules) {
    const item = document.createElement('li');
    item.className = 'module';
    item.id = 'module-' + module.index;
    item.innerHTML = '<span class="module-version"></span><div class="module-name"></div>' +
      '<div class="module-path"></div><div class="module-error" hidden></div>';
    item.querySelector('.module-name').textContent = module.gauge;
    item.querySelector('.module-path').textContent = module.path;
    showModule(item, module);
    list.append(item);
  }
}

function showModule(item, module) {
  item.querySelector('.module-version').textContent = 'v' + module.version;
  item.dataset.version = module.version;
  const error = item.querySelector('.module-error');
  error.hidden = !module.error;
  error.textContent = module.error ? module.error + ' — still running the last good version' : '';
}
