// Starts the client. The shell and everything it needs are loaded from here, so that a
// module that cannot be loaded (a file missing, a fault in it) shows the failure card
// instead of a blank page.
import { kartuGagal } from './lib/gagal.js';

import('./app.js').then((shell) => shell.boot()).catch((e) => {
  console.error(e);
  const app = document.getElementById('app');
  app.innerHTML = `<div class="login">${kartuGagal('aplikasi', e)}</div>`;
  app.querySelector('[data-act="muat-ulang"]').addEventListener('click', () => location.reload());
});
