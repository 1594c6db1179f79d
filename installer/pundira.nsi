; The Windows installer of Pundira, built by scripts/windows.sh:
;   makensis -DVERSI=1.7.5 -DEXE=dist/pundira.exe -DOUT=dist/pundira-setup.exe installer/pundira.nsi
;
; A per-user installation (no administrator rights) into
; %LOCALAPPDATA%\Programs\Pundira, so the data folder beside the program stays in the
; user's own profile. The installer never touches the data folder: an upgrade keeps it
; as it is, and the uninstaller removes it only when asked to.
;
; Silent use (/S) takes the defaults: a desktop shortcut, starting with Windows, the
; school's data kept on removal. For scripts and tests:
;   pundira-setup.exe /S [/TANPADESKTOP] [/TANPAOTOMATIS]
;   hapus-pundira.exe /S [/HAPUSDATA]

; A 64-bit installer: the program is 64-bit, and Windows on 64-bit hardware runs it
; either way.
Target amd64-unicode
Unicode true
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSI
  !error "VERSI belum diberikan (-DVERSI=x.y.z)"
!endif
!ifndef EXE
  !define EXE "..\dist\pundira.exe"
!endif
!ifndef OUT
  !define OUT "..\dist\pundira-setup.exe"
!endif

!define NAMA "Pundira"
!define PENERBIT "Proyek Pundira"
!define KUNCI_HAPUS "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pundira"
!define PROGRAM "pundira.exe"
!define PENGHAPUS "hapus-pundira.exe"

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

Name "${NAMA}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\Pundira"
BrandingText "${NAMA} ${VERSI}"

VIProductVersion "${VERSI}.0"
VIAddVersionKey /LANG=1057 "ProductName" "${NAMA}"
VIAddVersionKey /LANG=1057 "CompanyName" "${PENERBIT}"
VIAddVersionKey /LANG=1057 "FileDescription" "Pemasang ${NAMA} ${VERSI}"
VIAddVersionKey /LANG=1057 "FileVersion" "${VERSI}"
VIAddVersionKey /LANG=1057 "ProductVersion" "${VERSI}"
VIAddVersionKey /LANG=1057 "LegalCopyright" "${PENERBIT}"

Var PilihDesktop
Var PilihOtomatis
Var HapusData
Var CekDesktop
Var CekOtomatis
Var CekHapusData

; ---- pages -------------------------------------------------------------------------

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE "Selamat datang di pemasangan ${NAMA} ${VERSI}"
!define MUI_WELCOMEPAGE_TEXT "Pundira mencatat pembayaran SPP dan biaya sekolah di komputer ini. Program dipasang untuk pengguna Windows ini saja, di folder$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nData sekolah disimpan di folder data di dalamnya. Bila Pundira versi lama sedang berjalan, pemasang memintanya berhenti lebih dulu; datanya tetap utuh.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
Page custom HalamanPilihan HalamanPilihanSelesai
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Pundira sudah terpasang"
!define MUI_FINISHPAGE_TEXT "Pundira ada di menu Start. Saat berjalan, jendela hitamnya menampilkan alamat untuk dibuka di browser; jangan tutup jendela itu selama Pundira dipakai."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!define MUI_FINISHPAGE_RUN_TEXT "Jalankan Pundira sekarang"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.HalamanData un.HalamanDataSelesai
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Indonesian"

; ---- the installer -----------------------------------------------------------------

Function .onInit
  StrCpy $PilihDesktop 1
  StrCpy $PilihOtomatis 1
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/TANPADESKTOP" $R1
  ${IfNot} ${Errors}
    StrCpy $PilihDesktop 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/TANPAOTOMATIS" $R1
  ${IfNot} ${Errors}
    StrCpy $PilihOtomatis 0
  ${EndIf}
FunctionEnd

Function HalamanPilihan
  !insertmacro MUI_HEADER_TEXT "Pilihan" "Pintasan dan cara Pundira dijalankan."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "Pundira selalu ada di menu Start. Pilih juga:"
  Pop $0
  ${NSD_CreateCheckbox} 0 30u 100% 12u "Buat pintasan Pundira di &desktop"
  Pop $CekDesktop
  ${NSD_SetState} $CekDesktop $PilihDesktop
  ${NSD_CreateCheckbox} 0 50u 100% 12u "Jalankan Pundira saat &Windows mulai"
  Pop $CekOtomatis
  ${NSD_SetState} $CekOtomatis $PilihOtomatis
  ${NSD_CreateLabel} 12u 64u 95% 36u "Disarankan untuk komputer bendahara: Pundira langsung siap setiap kali komputer dinyalakan, dan komputer atau HP lain di jaringan sekolah bisa memakainya."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function HalamanPilihanSelesai
  ${NSD_GetState} $CekDesktop $PilihDesktop
  ${NSD_GetState} $CekOtomatis $PilihOtomatis
FunctionEnd

; Asks a running copy of the installed program to finish (it waits for a request in
; progress) and waits for it: a program file in use cannot be replaced. The new
; program does the asking, so any earlier version is found.
!macro HentikanYangBerjalan PENGHENTI
  DetailPrint "Memeriksa Pundira yang sedang berjalan..."
  nsExec::ExecToLog '"${PENGHENTI}" "-selesai=$INSTDIR\${PROGRAM}"'
  Pop $0
!macroend

Section "Pundira" SecProgram
  SetShellVarContext current
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "/oname=$PLUGINSDIR\${PROGRAM}" "${EXE}"
  ${If} ${FileExists} "$INSTDIR\${PROGRAM}"
    !insertmacro HentikanYangBerjalan "$PLUGINSDIR\${PROGRAM}"
  ${EndIf}

  SetOutPath "$INSTDIR"
  SetOverwrite on
  ClearErrors
  File "/oname=${PROGRAM}" "${EXE}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "Program lama tidak bisa diganti karena masih dipakai. Tutup jendela Pundira, lalu jalankan pemasang sekali lagi." /SD IDOK
    Abort
  ${EndIf}
  WriteUninstaller "$INSTDIR\${PENGHAPUS}"

  ; The shortcuts start in the program's folder.
  CreateShortCut "$SMPROGRAMS\${NAMA}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL "" "Pundira: pembayaran sekolah"
  ${If} $PilihDesktop == ${BST_CHECKED}
    CreateShortCut "$DESKTOP\${NAMA}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL "" "Pundira: pembayaran sekolah"
  ${Else}
    Delete "$DESKTOP\${NAMA}.lnk"
  ${EndIf}
  ${If} $PilihOtomatis == ${BST_CHECKED}
    CreateShortCut "$SMSTARTUP\${NAMA}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 SW_SHOWMINIMIZED "" "Pundira: pembayaran sekolah"
  ${Else}
    Delete "$SMSTARTUP\${NAMA}.lnk"
  ${EndIf}

  ; Apps & features, for this user.
  WriteRegStr HKCU "${KUNCI_HAPUS}" "DisplayName" "${NAMA}"
  WriteRegStr HKCU "${KUNCI_HAPUS}" "DisplayVersion" "${VERSI}"
  WriteRegStr HKCU "${KUNCI_HAPUS}" "Publisher" "${PENERBIT}"
  WriteRegStr HKCU "${KUNCI_HAPUS}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${KUNCI_HAPUS}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${KUNCI_HAPUS}" "UninstallString" '"$INSTDIR\${PENGHAPUS}"'
  WriteRegStr HKCU "${KUNCI_HAPUS}" "QuietUninstallString" '"$INSTDIR\${PENGHAPUS}" /S'
  WriteRegDWORD HKCU "${KUNCI_HAPUS}" "NoModify" 1
  WriteRegDWORD HKCU "${KUNCI_HAPUS}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${KUNCI_HAPUS}" "EstimatedSize" $0
SectionEnd

; ---- the uninstaller ---------------------------------------------------------------

Function un.onInit
  StrCpy $HapusData 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/HAPUSDATA" $R1
  ${IfNot} ${Errors}
    StrCpy $HapusData 1
  ${EndIf}
FunctionEnd

Function un.HalamanData
  !insertmacro MUI_HEADER_TEXT "Data sekolah" "Data sekolah disimpan kecuali Anda memilih menghapusnya."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "Data sekolah (siswa, pembayaran, kuitansi, cadangan dan catatan perubahan) ada di folder$\r$\n$INSTDIR\data$\r$\nFolder itu tetap disimpan, sehingga Pundira yang dipasang lagi langsung memakainya."
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "Hapus juga &data sekolah"
  Pop $CekHapusData
  ${NSD_SetState} $CekHapusData $HapusData
  ${NSD_CreateLabel} 12u 60u 95% 40u "Peringatan: data yang dihapus tidak bisa dikembalikan. Centang hanya bila data sudah disalin ke tempat lain (Pengaturan > Unduh backup sekarang) atau memang tidak diperlukan lagi."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function un.HalamanDataSelesai
  ${NSD_GetState} $CekHapusData $HapusData
  ${If} $HapusData == ${BST_CHECKED}
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "Yakin menghapus semua data sekolah di$\r$\n$INSTDIR\data ?$\r$\n$\r$\nData ini tidak bisa dikembalikan." /SD IDYES IDYES +2
    Abort
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ${If} ${FileExists} "$INSTDIR\${PROGRAM}"
    !insertmacro HentikanYangBerjalan "$INSTDIR\${PROGRAM}"
  ${EndIf}
  Delete "$SMPROGRAMS\${NAMA}.lnk"
  Delete "$DESKTOP\${NAMA}.lnk"
  Delete "$SMSTARTUP\${NAMA}.lnk"
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\${PENGHAPUS}"
  DeleteRegKey HKCU "${KUNCI_HAPUS}"
  ${If} $HapusData == ${BST_CHECKED}
    RMDir /r "$INSTDIR\data"
    Delete "$INSTDIR\google-oauth.json"
  ${EndIf}
  ; Only when empty: the data folder (and the Google keys beside the program) stay.
  RMDir "$INSTDIR"
SectionEnd
