/*
 * Works out each student's fee account from a Store, plus the small helpers the fee desk shares.
 * summaries first builds lookups (class SPP by class id, a table column per fee id, a due flag per
 * fee type). It then gives every student a Summary and a row of a flat paid table, sums the
 * receipt lines in one pass, and finally turns billing minus paid into what is still owed. The
 * month helpers read YYYY-MM text through bacaBulan. No state is kept between calls.
 */
#include "fees/accounting.h"

#include <climits>
#include <utility>
#include <vector>

#include "base/money.h"
#include "base/text.h"

namespace pundira {

namespace {

// Indexed from January at 0; bulanTA shifts into this list by the school year's start month.
const char* const kNamaBulan[12] = {"Januari",   "Februari", "Maret",    "April",
                                    "Mei",       "Juni",     "Juli",     "Agustus",
                                    "September", "Oktober",  "November", "Desember"};

// Year and month of a YYYY-MM text; false when it is not exactly that.
bool bacaBulan(std::string_view s, int& year, int& month) {
  std::string t(s);
  // The form is checked before the substrings are parsed, so "2025-07" reads as year 2025 and
  // month 7, and malformed text never reaches stoi.
  if (!isBulan(t)) return false;
  year = std::stoi(t.substr(0, 4));
  month = std::stoi(t.substr(5, 2));
  return true;
}

}  // namespace

void encode(JsonWriter& w, const PerBulan& v) {
  w.beginArray();
  for (int64_t x : v) w.integer(x);
  w.endArray();
}

// For example, a fee with jatuhTempo 3 is not yet owed at end 2, but is owed at end 3 or once end
// reaches 12.
bool sudahJatuhTempo(const Fee& f, int end) { return end >= 12 || f.jatuhTempo <= end; }

Summaries summaries(const Store& s, int end, int64_t onlyStudent) {
  // The clamp keeps the month loop below inside paid's slots 1..12.
  if (end < 0) end = 0;
  if (end > 12) end = 12;

  // The later of two classes with one id wins, as a plain overwrite gives.
  std::unordered_map<int64_t, int64_t> sppKelas;
  sppKelas.reserve(s.classes.size());
  for (const Class& k : s.classes) sppKelas[k.id] = k.spp;

  // Fee paid sums are kept in one flat table, a row per student and a column per
  // distinct fee id of the store; lines for fee ids that no fee type has are never
  // read, so they need no column.
  std::unordered_map<int64_t, size_t> kolomFee;
  kolomFee.reserve(s.fees.size());
  std::vector<bool> jatuh;  // per fee type of the store, in its order
  jatuh.reserve(s.fees.size());
  for (const Fee& f : s.fees) {
    // try_emplace keeps the first column for a repeated fee id, so fee types sharing an id share
    // their paid sum.
    kolomFee.try_emplace(f.id, kolomFee.size());
    jatuh.push_back(sudahJatuhTempo(f, end));
  }
  const size_t nKolom = kolomFee.size();

  struct Slot {
    Summary* sum;
    size_t baris;
  };
  Summaries out;
  out.reserve(s.students.size());
  std::unordered_map<int64_t, Slot> slot;
  slot.reserve(s.students.size());
  for (const Student& st : s.students) {
    if (onlyStudent && st.id != onlyStudent) continue;
    auto [it, baru] = out.try_emplace(st.id);
    // A repeated student id reuses the first Summary and row; a new row's index is the count of
    // rows before it.
    if (baru) slot.emplace(st.id, Slot{&it->second, slot.size()});
  }
  // Row-major layout: cell (row, column) sits at row * nKolom + column.
  std::vector<int64_t> feePaid(slot.size() * nKolom, 0);

  const std::string& ta = s.settings.ta;
  for (const Payment& p : s.payments) {
    if (p.batal || p.ta != ta) continue;
    auto f = slot.find(p.studentId);
    if (f == slot.end()) continue;
    Summary& sum = *f->second.sum;
    for (const Item& it : p.items) {
      if (it.jenis == "fee") {
        auto k = kolomFee.find(it.feeId);
        if (k == kolomFee.end()) continue;
        int64_t& c = feePaid[f->second.baris * nKolom + k->second];
        c = plusClamped(c, it.jumlah);
      } else if (it.jenis == "spp") {
        // Month numbers outside 1..12 are dropped, so slot 0 stays 0.
        if (it.bulan >= 1 && it.bulan <= 12)
          sum.paid[it.bulan] = plusClamped(sum.paid[it.bulan], it.jumlah);
      } else if (it.jenis == "lama") {
        sum.lamaDibayar = plusClamped(sum.lamaDibayar, it.jumlah);
      }
    }
  }

  for (const Student& st : s.students) {
    if (onlyStudent && st.id != onlyStudent) continue;
    const Slot& sl = slot.at(st.id);
    Summary& sum = *sl.sum;
    const bool billed = st.status == "aktif";
    auto k = sppKelas.find(st.kelasId);
    // A class not in the store bills 0. The discount can exceed the SPP (150000 minus 200000 gives
    // -50000), which the next line floors to 0.
    int64_t tarif = minusClamped(k == sppKelas.end() ? 0 : k->second, st.potongan);
    sum.tarif = tarif < 0 ? 0 : tarif;

    // Each month is held against the tarif on its own: a surplus in one month
    // does not pay another.
    sum.sisaSpp = 0;
    sum.bulanTunggak.clear();
    sum.bulanTunggak.nil = false;
    if (billed) {
      // The start month is clamped to 1..13; 13 leaves the loop empty. With mulai 3 and end 5,
      // months 3, 4 and 5 are checked. A month paid 120000 against a tarif of 100000 gives a
      // negative d and adds nothing.
      for (int m = st.mulai < 1 ? 1 : static_cast<int>(std::min<int64_t>(st.mulai, 13)); m <= end;
           m++) {
        int64_t d = minusClamped(sum.tarif, sum.paid[m]);
        if (d > 0) {
          sum.sisaSpp = plusClamped(sum.sisaSpp, d);
          sum.bulanTunggak.push_back(m);
        }
      }
    }
    sum.total = sum.sisaSpp;

    sum.fees.clear();
    sum.fees.nil = false;
    sum.fees.reserve(s.fees.size());
    for (size_t i = 0; i < s.fees.size(); i++) {
      const Fee& f = s.fees[i];
      FeeSum fs;
      fs.feeId = f.id;
      // at() always finds the column, since every fee of the store was given one above.
      fs.dibayar = feePaid[sl.baris * nKolom + kolomFee.at(f.id)];
      if (billed) {
        // Precedence: a per-student override first, then a fee for all classes (empty kelas), then
        // only the listed classes. Anyone else is billed 0 but still shows what they paid.
        auto o = st.override.find(f.id);
        if (o != st.override.end()) {
          fs.tagihan = o->second;
        } else if (f.kelas.empty()) {
          fs.tagihan = f.tarif;
        } else {
          for (int64_t kid : f.kelas)
            if (kid == st.kelasId) {
              fs.tagihan = f.tarif;
              break;
            }
        }
      }
      int64_t d = minusClamped(fs.tagihan, fs.dibayar);
      fs.sisa = d >= 1 ? d : 0;
      // A fee not yet due keeps its line but stays out of total.
      if (jatuh[i]) sum.total = plusClamped(sum.total, fs.sisa);
      sum.fees.push_back(fs);
    }

    // Arrears carried from earlier years stay owed whatever the status: a pupil who
    // graduated or left still owes what they owed when they went.
    int64_t lama = minusClamped(st.tunggakanLama, sum.lamaDibayar);
    sum.lamaSisa = lama > 0 ? lama : 0;
    sum.total = plusClamped(sum.total, sum.lamaSisa);
  }
  return out;
}

void encode(JsonWriter& w, const Summaries& m) {
  w.beginObject();
  std::string k;
  for (const auto& [id, sum] : m) {
    k = std::to_string(id);
    w.key(k);
    encode(w, sum);
  }
  w.endObject();
}

int dueIndex(std::string_view taStart, TimePoint t) {
  int y0, m0, y1, m1;
  if (!bacaBulan(taStart, y0, m0)) return 0;
  bacaBulan(bulanIni(t), y1, m1);
  // Months counted inclusively: a start of 2025-07 and a current month of 2025-09 give 0*12 + 9 -
  // 7 + 1 = 3.
  int64_t n = (int64_t(y1) - y0) * 12 + m1 - m0 + 1;
  return n < 0 ? 0 : n > 12 ? 12 : static_cast<int>(n);
}

std::string bulanTA(const Settings& st, int64_t i) {
  int y, m;
  if (!bacaBulan(st.taStart, y, m) || i < 1 || i > 12) return strf("bulan ke-%lld", (long long)i);
  // For a start in July and i = 2: (7 - 1 + 2 - 1) % 12 = 7, which is "Agustus".
  return kNamaBulan[(m - 1 + i - 1) % 12];
}

std::string labelItem(const Store& s, const Item& it) {
  if (it.jenis == "fee") {
    for (const Fee& f : s.fees)
      if (f.id == it.feeId) return f.nama;
    return "pembayaran lain";
  }
  if (it.jenis == "spp") return "SPP " + bulanTA(s.settings, it.bulan);
  if (it.jenis == "lama") return "Tunggakan tahun lalu";
  return it.jenis;
}

SisaItem sisaItemBayar(const Student* st, const Summary* sum, const Item& it) {
  if (!st || !sum) return {};
  // Overpaid arrears give a negative remainder, which is still reported as applicable.
  if (it.jenis == "lama") return {minusClamped(st->tunggakanLama, sum->lamaDibayar), true};
  if (st->status != "aktif") return {};
  if (it.jenis == "fee") {
    for (const FeeSum& f : sum->fees)
      if (f.feeId == it.feeId) return {minusClamped(f.tagihan, f.dibayar), true};
    return {};
  }
  if (it.jenis == "spp") {
    if (it.bulan < 1 || it.bulan > 12) return {};
    // A mulai of 1 or less leaves every month open; otherwise months before mulai are not billed.
    if (st->mulai > 1 && it.bulan < st->mulai) return {};
    return {minusClamped(sum->tarif, sum->paid[it.bulan]), true};
  }
  return {};
}

void tambahSaldo(MoneySum& saldo, const Tab& t) {
  if (t.batal) return;
  if (t.jenis == "setor")
    saldo.add(t.jumlah);
  else
    saldo.sub(t.jumlah);
}

std::string kodeTA(std::string_view ta) {
  std::string out;
  out.reserve(ta.size());
  // Pairs are matched left to right from the current position, so "120" keeps "1" and drops "20".
  for (size_t i = 0; i < ta.size();) {
    if (ta[i] == '/') {
      i++;
    } else if (ta.substr(i, 2) == "20") {
      i += 2;
    } else {
      out.push_back(ta[i++]);
    }
  }
  return out;
}

}  // namespace pundira
