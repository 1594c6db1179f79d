'use strict';
// The Drive backup page and menu indicator. Loaded after app.js and modul.js; it
// fills the slots gdChip and gdBox and adds its actions to ACT and IK_AKSI.
