// Handlers of the optional modules: cash book, savings, attendance, admission.
#pragma once
#include "api/frame.h"

namespace pundira {

Reply hKas(Ctx& c);            // /api/kas
Reply hKasVoid(Ctx& c);        // /api/kas/void
Reply hKasAtur(Ctx& c);        // /api/kas/atur
Reply hTabungan(Ctx& c);       // /api/tabungan
Reply hTabunganVoid(Ctx& c);   // /api/tabungan/void
Reply hAbsensi(Ctx& c);        // /api/absensi
Reply hAbsensiGuru(Ctx& c);    // /api/absensi/guru
Reply hGuru(Ctx& c);           // /api/guru
Reply hPpdb(Ctx& c);           // /api/ppdb
Reply hPpdbBayar(Ctx& c);      // /api/ppdb/bayar
Reply hPpdbJadi(Ctx& c);       // /api/ppdb/jadi
Reply hPpdbDelete(Ctx& c);     // /api/ppdb/delete
Reply hPpdbAtur(Ctx& c);       // /api/ppdb/atur

}  // namespace pundira
