// Reading backups back from Drive: the list, and the restore over this computer's data.
#include <algorithm>

#include "base/text.h"
#include "gdrive/gdrive.h"
#include "store/periksa.h"

namespace pundira {

namespace {

// A package holds one data.json of at most the size a restore takes, packed; stored
// without packing it is barely larger.
constexpr size_t kMaksUnduh = kPulihanMaks + (1u << 20);

struct Baris {
  std::string id, name;
  int64_t size = 0;
  std::string diubah, pc;
  int64_t n = 0, rev = 0;
  std::string dataId;
  bool milikIni = false;
};
struct DaftarJawab {
  List<Baris> files;
};

}  // namespace

template <>
struct Codec<Baris> {
  using T = Baris;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("name", &T::name), field("size", &T::size),
      field("diubah", &T::diubah), field("pc", &T::pc), field("n", &T::n), field("rev", &T::rev),
      field("dataId", &T::dataId), field("milikIni", &T::milikIni));
};
template <>
struct Codec<DaftarJawab> {
  static constexpr auto fields = std::make_tuple(field("files", &DaftarJawab::files));
};

JawabDrive gDrive::daftar(const std::string& dataId) {
  std::string folderId;
  if (std::string e = folder(folderId); !e.empty()) return gagal(400, e);
  std::vector<gFile> files;
  if (std::string e = daftarCadangan(folderId, files); !e.empty()) return gagal(400, e);
  std::stable_sort(files.begin(), files.end(),
                   [](const gFile& a, const gFile& b) { return a.waktu() > b.waktu(); });
  DaftarJawab d;
  d.files.nil = false;
  for (const auto& f : files) {
    int64_t size = 0;
    if (!parseInt64(f.size, size)) size = 0;
    d.files.push_back({f.id, f.name, size, f.waktu(), f.prop("pc"), f.n(), f.rev(), f.prop("id"),
                       f.prop("id") == dataId});
  }
  return {200, encodeJson(d)};
}

JawabDrive gDrive::unduhPaket(const std::string& fileId, std::string& isi,
                              pundira::Pulihan& out) {
  JawabHttp j;
  if (std::string e = kirimAuth("GET", alamat_.api + "/files/" + segmenEsc(fileId) + "?alt=media",
                                {}, nullptr, j, kMaksUnduh);
      !e.empty())
    return gagal(400, e);
  if (j.status >= 300)
    return gagal(
        400, strf("Gagal mengunduh cadangan (HTTP %ld): %s", j.status, ringkasErr(j.body).c_str()));
  // A package cut at the limit has lost its end record: it cannot be opened as a zip.
  if (j.terpotong) return gagal(400, "File cadangan rusak (bukan zip).");
  if (std::string e = bacaZip(j.body, kPulihanMaks, isi); !e.empty()) return gagal(400, e);
  j.body = std::string();
  // Decoded and checked whole (store/periksa.h), into a store of its own.
  out = bacaPulihan(isi);
  if (out.bukanData)
    return gagal(400, "Isi cadangan tidak valid (data.json tidak ditemukan / rusak).");
  if (!out.sah()) return gagal(400, pesanTolakPulihan(out.masalah));
  return {200, ""};
}

JawabDrive gDrive::ambilPulihan(const std::string& fileId, Pulihan& out) {
  // Checked before the store lock is taken.
  pundira::Pulihan baru;
  {
    std::string isi;
    JawabDrive j = unduhPaket(fileId, isi, baru);
    if (j.status != 200) return j;
  }
  out.data = std::move(baru.s);

  std::string folderId;
  std::vector<gFile> files;
  if (folder(folderId).empty() && daftarCadangan(folderId, files).empty()) {
    for (const auto& f : files)
      if (f.id == fileId) out.kunciPulih = f.kunci();
    if (const gFile* nb = terbaru(files)) out.kunciBaru = nb->kunci();
  }
  return {200, ""};
}

void gDrive::setelahPulih(const Pulihan& p) {
  std::lock_guard<std::mutex> g(mu);
  cfg.konflik.reset();
  cfg.diterima = p.kunciBaru;
  cfg.lastError.clear();
  cfg.lastUp = p.kunciPulih;
  simpan();
}

}  // namespace pundira
