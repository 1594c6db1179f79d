// /api/settings called in-process against a store in a temp folder.
#include <gtest/gtest.h>

#include "fees/fees.h"
#include "support/handlerkit.h"

using namespace pundira;
using pundira::testkit::HandlerKit;

namespace {

// A data-URL PNG kept as the stored logo in SetUp. Tests compare the stored logo and photo with it
// to tell whether a picture was kept, replaced or cleared.
const std::string kPng =
    "data:image/"
    "png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg"
    "==";

// Builds the request body. The handler takes the submitted classes and fees as the whole new
// lists, so the empty defaults ask it to delete the existing ones. The refusal cases below show
// this being blocked when those records are still in use.
std::string body(const std::string& settings, const std::string& classes = "[]",
                 const std::string& fees = "[]") {
  return "{\"settings\":" + settings + ",\"classes\":" + classes + ",\"fees\":" + fees + "}";
}

// Each test starts from a store with classes 1A and 6A, fee Buku, a logo and imgV 4, saved through
// the kit before any call.
class SettingsTest : public ::testing::Test {
 protected:
  HandlerKit k;
  void SetUp() override {
    k.s().classes = {{k.s().id(), "1A", 100000}, {k.s().id(), "6A", 150000}};  // ids 3, 4
    Fee f;
    f.id = k.s().id();  // 5
    f.nama = "Buku";
    f.tarif = 50000;
    k.s().fees = {f};
    k.s().settings.logo = kPng;
    k.s().settings.imgV = 4;
    k.s().settings.kasAwal = 700;
    k.s().settings.ppdbBiaya = 250000;
    k.simpan();
  }
  // These repeat SetUp's classes and fees in submitted form. A request carrying them changes no
  // class or fee, so only the settings part is exercised.
  const std::string keepClasses =
      R"([{"id":3,"nama":"1A","spp":100000},{"id":4,"nama":"6A","spp":150000}])";
  const std::string keepFees = R"([{"id":5,"nama":"Buku","tarif":50000,"kelas":[]}])";
};

// Checks which submitted settings are stored and which are ignored. The name is stored untrimmed
// while npsn is trimmed, and unknown choices fall back to the defaults.
TEST_F(SettingsTest, StoredFieldsAreTakenOverAndChoicesNormalised) {
  auto a = k.call("/api/settings", body(R"({"nama":" SD Baru ","npsn":" 123 ","ta":"2099/2100",
      "taStart":"2099-01","kasAwal":5,"ppdbBiaya":1,"imgV":99,"tema":"ungu","kertas":"a3"})",
                                        keepClasses, keepFees));
  ASSERT_EQ(a.status, 200) << a.text;
  const Settings& st = k.s().settings;
  EXPECT_EQ(st.nama, " SD Baru ");  // stored as submitted
  EXPECT_EQ(st.npsn, "123");
  // The school year, its start month, opening cash, registration fee and picture version in the
  // request are all ignored. Each keeps the value it had before the call.
  EXPECT_EQ(st.ta, "2025/2026");
  EXPECT_EQ(st.taStart, "2025-07");
  EXPECT_EQ(st.kasAwal, 700);
  EXPECT_EQ(st.ppdbBiaya, 250000);
  EXPECT_EQ(st.imgV, 4);
  EXPECT_EQ(st.logo, kPng);  // empty text keeps the picture
  // "ungu" and "a3" are not known choices, so the theme falls back to biru and the paper size to
  // a4.
  EXPECT_EQ(st.tema, "biru");
  EXPECT_EQ(st.kertas, "a4");
  ASSERT_FALSE(k.s().audit.empty());
  EXPECT_EQ(k.s().audit.back().aksi, "Ubah pengaturan");
}

TEST_F(SettingsTest, ThemesAndPaperSizesKeptWhenKnown) {
  // The last pair shows the theme match is case-sensitive ("Merah" becomes biru), and that an
  // empty paper size becomes a4.
  for (auto [tema, kertas] : {std::pair{"merah", "a5"},
                              {"hijau", "struk58"},
                              {"abu", "struk80"},
                              {"biru", "a4"},
                              {"Merah", ""}}) {
    auto a = k.call("/api/settings", body(std::string(R"({"nama":"X","tema":")") + tema +
                                              R"(","kertas":")" + kertas + "\"}",
                                          keepClasses, keepFees));
    ASSERT_EQ(a.status, 200) << a.text;
    std::string t = tema, p = kertas;
    EXPECT_EQ(k.s().settings.tema, t == "Merah" ? "biru" : t) << tema;
    EXPECT_EQ(k.s().settings.kertas, p.empty() ? "a4" : p) << kertas;
  }
}

// imgV goes up by one for each picture slot the request sets or clears, even when nothing really
// changes. Example: logo kPng (the same picture) plus foto "-" (already empty) moves imgV from 4
// to 6. An empty string leaves its slot untouched, and "-" clears it.
TEST_F(SettingsTest, PictureVersionCountsEveryChange) {
  struct {
    std::string logo, foto;
    int64_t imgV;
    bool logoKept;
    std::string fotoAfter;
  } cases[] = {
      {"", "", 4, true, ""},     {"-", "", 5, false, ""},
      {kPng, "-", 6, true, ""},  // same picture again still counts
      {"", kPng, 5, true, kPng}, {"-", kPng, 6, false, kPng},
  };
  // Each case restores logo kPng, an empty foto and imgV 4, and saves, so every expected version
  // counts up from 4.
  for (auto& t : cases) {
    k.s().settings.logo = kPng;
    k.s().settings.foto.clear();
    k.s().settings.imgV = 4;
    k.simpan();
    auto a = k.call("/api/settings",
                    body(R"({"nama":"X","logo":")" + t.logo + R"(","foto":")" + t.foto + "\"}",
                         keepClasses, keepFees));
    ASSERT_EQ(a.status, 200) << a.text;
    EXPECT_EQ(k.s().settings.imgV, t.imgV) << t.logo.substr(0, 5) << "/" << t.foto.substr(0, 5);
    EXPECT_EQ(k.s().settings.logo, t.logoKept ? kPng : "");
    EXPECT_EQ(k.s().settings.foto, t.fotoAfter);
  }
}

TEST_F(SettingsTest, UnusablePicturesAreRefused) {
  // Valid Base64 keeps the payload a multiple of 4, so the closest lengths around the
  // limit are 899 998 and 900 002 characters.
  std::string justFits = "data:image/png;base64,iVBORw0KGgoA" + std::string(899964, 'A');
  std::string big = justFits + "AAAA";
  ASSERT_EQ(justFits.size(), 899998u);
  // Refused inputs: a GIF, a plain link, Base64 that does not decode, valid Base64 that is not a
  // picture, and a payload one step over the size limit. Each gets the same message in both slots.
  for (std::string pic :
       {std::string("data:image/gif;base64,R0lGODlhAQABAAAAACw="),
        std::string("http://contoh/logo.png"), std::string("data:image/png;base64,@@@"),
        // A page's markup named a PNG: valid Base64 of no picture at all.
        std::string("data:image/png;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+"), big}) {
    for (const char* slot : {"logo", "foto"}) {
      auto a = k.call("/api/settings",
                      body(std::string(R"({"nama":"X",")") + slot + R"(":")" + pic + "\"}",
                           keepClasses, keepFees));
      EXPECT_EQ(a.status, 400) << slot << " " << pic.substr(0, 30);
      EXPECT_EQ(a.text, "Gambar tidak bisa dipakai. Gunakan file PNG atau JPG yang lebih kecil.");
    }
  }
  // The largest payload that fits is taken in the foto slot. It is the one slot changed, so imgV
  // moves from 4 to 5.
  auto a = k.call("/api/settings",
                  body(R"({"nama":"X","foto":")" + justFits + "\"}", keepClasses, keepFees));
  EXPECT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().settings.imgV, 5);
}

// Each refusal must leave nextId, the class and fee counts and the school name as they were. The
// cases follow the handler's check order: the GIF case also submits a class with an empty name,
// yet the picture message is the one returned.
TEST_F(SettingsTest, RefusalsInCheckOrderLeaveEverythingAsItWas) {
  k.s().students.push_back({});
  auto& st = k.s().students.back();
  st.id = k.s().id();  // 6
  st.nis = "001";
  st.nama = "Rina Lulus";
  // The student has graduated but still sits in class 4, which is enough to block removing class
  // 4.
  st.kelasId = 4;
  st.status = "lulus";
  Payment p;
  p.id = k.s().id();  // 7
  p.ta = "2024/2025";
  p.items = {{"fee", 5, 0, 50000}};
  // The payment is voided, yet its item for fee 5 still blocks deleting Buku.
  p.batal = Void{"Bu Admin", "2025-08-01 10:00:00", "salah"};
  k.s().payments.push_back(p);
  k.simpan();
  // Recorded so each refusal can be checked for not using up any ids.
  int64_t nextId = k.s().nextId;
  const std::string oneClass = R"([{"id":3,"nama":"1A","spp":100000}])";
  struct {
    std::string body, msg;
  } cases[] = {
      {"{", "Pengaturan tidak terbaca"},
      {R"({"settings":{"nama":5}})", "Pengaturan tidak terbaca"},
      {body(R"({"nama":"  "})", keepClasses, keepFees), "Nama sekolah wajib diisi"},
      {body(R"({"nama":"X","logo":"data:image/gif;base64,AA=="})", "[{\"nama\":\"\"}]"),
       "Gambar tidak bisa dipakai. Gunakan file PNG atau JPG yang lebih kecil."},
      {body(R"({"nama":"X"})", R"([{"id":0,"nama":" "}])"), "Nama kelas di baris 1 belum diisi"},
      {body(R"({"nama":"X"})", R"([{"id":3,"nama":"1A","spp":-1}])"),
       "Tarif SPP kelas 1A tidak boleh negatif"},
      {body(R"({"nama":"X"})", R"([{"id":3,"nama":"Kelas 1"},{"id":0,"nama":" kelas 1 "}])"),
       "Nama kelas kelas 1 tertulis dua kali"},
      {body(R"({"nama":"X"})", R"([{"id":3,"nama":"1A"},{"id":3,"nama":"1B"}])"),
       "Kelas 1A dan 1B memakai id yang sama"},
      {body(R"({"nama":"X"})", oneClass, keepFees),
       "Kelas yang masih dipakai siswa (Rina Lulus) tidak bisa dihapus"},
      {body(R"({"nama":"X"})", keepClasses, R"([{"id":0,"nama":"","tarif":1}])"),
       "Nama jenis pembayaran di baris 1 belum diisi"},
      {body(R"({"nama":"X"})", keepClasses, R"([{"id":5,"nama":"Buku","tarif":-5}])"),
       "Tarif Buku tidak boleh negatif"},
      {body(R"({"nama":"X"})", keepClasses, "[]"),
       "Jenis 'Buku' sudah punya pembayaran, tidak bisa dihapus"},
  };
  for (auto& t : cases) {
    auto a = k.call("/api/settings", t.body);
    EXPECT_EQ(a.status, 400) << t.body;
    EXPECT_EQ(a.text, t.msg) << t.body;
    EXPECT_EQ(k.s().nextId, nextId) << t.body;
    EXPECT_EQ(k.s().classes.size(), 2u);
    EXPECT_EQ(k.s().fees.size(), 1u);
    EXPECT_EQ(k.s().settings.nama, "SD Contoh");
  }
}

// New ids are handed out to classes first, then fees, each in submitted order, and names are
// trimmed. Here 2A gets next, 2B next+1, Seragam next+2 and Wisuda next+3, so nextId ends at
// next+4.
TEST_F(SettingsTest, NewClassesAndFeesGetIdsInSubmittedOrderClassesFirst) {
  int64_t next = k.s().nextId;
  auto a = k.call(
      "/api/settings",
      body(
          R"({"nama":"X"})",
          R"([{"id":0,"nama":" 2A ","spp":1},{"id":3,"nama":"1A","spp":100000},
                                      {"id":4,"nama":"6A","spp":150000},{"id":0,"nama":"2B","spp":2}])",
          R"([{"id":0,"nama":"Seragam","tarif":9},{"id":0,"nama":" Wisuda ","tarif":8,"kelas":[4]}])"));
  ASSERT_EQ(a.status, 200) << a.text;
  auto& cl = k.s().classes;
  ASSERT_EQ(cl.size(), 4u);
  EXPECT_EQ(cl[0].id, next);
  EXPECT_EQ(cl[0].nama, "2A");
  EXPECT_EQ(cl[1].id, 3);
  EXPECT_EQ(cl[3].id, next + 1);
  auto& fe = k.s().fees;
  ASSERT_EQ(fe.size(), 2u);  // "Buku" had no receipt, so it may go
  EXPECT_EQ(fe[0].id, next + 2);
  EXPECT_EQ(fe[1].id, next + 3);
  EXPECT_EQ(fe[1].nama, "Wisuda");
  EXPECT_TRUE(fe[0].kelas.empty());
  EXPECT_EQ(k.s().nextId, next + 4);
  // A missing kelas list is stored as an empty list, never null.
  EXPECT_NE(encodeJson(fe[0]).find("\"kelas\":[]"), std::string::npos);
}

// Class 1A is left out and, having no students, is deleted. The client's id 500 is kept as is, and
// nextId is moved past it so a later new id cannot collide with 500.
TEST_F(SettingsTest, UnusedClassMayGoAndClientIdsStayBelowNextId) {
  auto a =
      k.call("/api/settings",
             body(R"({"nama":"X"})", R"([{"id":4,"nama":"6A"},{"id":500,"nama":"7A"}])", keepFees));
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().classes.size(), 2u);
  EXPECT_GT(k.s().nextId, 500);
}

}  // namespace
