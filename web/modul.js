'use strict';
// Module pages (student savings, attendance, new-student admission). Loaded after
// app.js, whose tables VIEWS, ACT and IK_AKSI it extends; the pages come later.
