# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer, built by `make package-windows` (cmake/package-windows.mk):
#   makensis -INPUTCHARSET UTF8 -DVERSION=0.2.0 -DEXE=TUNEKITE_v03_v04_Packwerk.exe -DICON=... \
#     -DFILES=installer-files.nsh -DOUTFILE=...-setup.exe installer.nsi
# FILES is made from the staged release folder: `File` lines for the install
# section and the matching `Delete`/`RMDir` lines for the uninstaller, so that
# the installer ships exactly what the zip holds and takes all of it away again.
#
# Per user by default, without administrator rights, into
# %LOCALAPPDATA%\Programs\TUNEKITE Packwerk with its keys under HKCU.
# `/AllUsers` installs per machine, into Program Files with its keys under HKLM;
# that needs an administrator's command prompt. `/S` is silent, `/D=FOLDER`
# (last) picks the folder. The uninstaller finds out by itself which way it
# was installed.
#
# Windows has Send To folders for each user alone: both kinds of install put
# their links into the installing user's, under names of their own, so that a
# per-user and an all-users install side by side each keep theirs. The
# uninstaller takes a Send To link away only while it still leads to its own
# program.
#
# Its pages, messages and the names and descriptions of its links are English
# or German, after the user's Windows display language (English where it is
# neither). The uninstaller looks for the Send To links under the names of
# both languages: the display language may have changed since the install.

!ifndef VERSION | EXE | ICON | FILES | OUTFILE
  !error "VERSION, EXE, ICON, FILES and OUTFILE must be given with -D"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "TUNEKITE Packwerk"
!define PUBLISHER "the tunekite-packwerk developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define START_LINK "$SMPROGRAMS\${PRODUCT}.lnk"
# A link of this program's, and what it leads to (IShellLinkW, IPersistFile).
!define CLSID_SHELL_LINK "{00021401-0000-0000-C000-000000000046}"
!define IID_SHELL_LINK "{000214F9-0000-0000-C000-000000000046}"
!define IID_PERSIST_FILE "{0000010B-0000-0000-C000-000000000046}"
# An administrator tried to install for all users without the rights to.
!define ERROR_ELEVATION_REQUIRED 740

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 the tunekite-packwerk developers; GPL-3.0-or-later"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\$(ReadmeFile)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
# English, the first, serves every display language but German.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

# The words that tell the Send To entries apart, in each language.
!define EXACT_ENGLISH "exact WAV"
!define ALL_USERS_ENGLISH "all users"
!define EXACT_GERMAN "WAV unverändert"
!define ALL_USERS_GERMAN "alle Benutzer"

LangString ExactWords ${LANG_ENGLISH} "${EXACT_ENGLISH}"
LangString ExactWords ${LANG_GERMAN} "${EXACT_GERMAN}"
LangString AllUsersWords ${LANG_ENGLISH} "${ALL_USERS_ENGLISH}"
LangString AllUsersWords ${LANG_GERMAN} "${ALL_USERS_GERMAN}"
LangString ReadmeFile ${LANG_ENGLISH} "README.txt"
LangString ReadmeFile ${LANG_GERMAN} "LIESMICH.txt"
LangString StartDescription ${LANG_ENGLISH} "Convert WAV files into a REU image"
LangString StartDescription ${LANG_GERMAN} "WAV-Dateien in ein REU-Image umwandeln"
LangString PrepareDescription ${LANG_ENGLISH} "Prepare any audio files and put them into a REU image"
LangString PrepareDescription ${LANG_GERMAN} "Beliebige Audiodateien aufbereiten und in ein REU-Image packen"
LangString ExactDescription ${LANG_ENGLISH} "Put 8-bit WAV files at a C64 rate into a REU image as they are"
LangString ExactDescription ${LANG_GERMAN} "8-Bit-WAV-Dateien mit C64-Rate unverändert in ein REU-Image packen"
LangString NeedsAdministrator ${LANG_ENGLISH} "Installing for all users needs an administrator's command prompt."
LangString NeedsAdministrator ${LANG_GERMAN} "Die Installation für alle Benutzer braucht eine Eingabeaufforderung als Administrator."

Var AllUsers
Var SendToPrepare
Var SendToExact

# The Send To links' paths in one language, once the context is known.
!macro SendToNames EXACT ALL_USERS
  ${If} $AllUsers == 1
    StrCpy $SendToPrepare "$SENDTO\${PRODUCT} (${ALL_USERS}).lnk"
    StrCpy $SendToExact "$SENDTO\${PRODUCT} (${ALL_USERS}, ${EXACT}).lnk"
  ${Else}
    StrCpy $SendToPrepare "$SENDTO\${PRODUCT}.lnk"
    StrCpy $SendToExact "$SENDTO\${PRODUCT} (${EXACT}).lnk"
  ${EndIf}
!macroend

# Rights for a per-machine install are checked before anything is written, so
# that a refused run leaves nothing half done.
!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "$(NeedsAdministrator)" /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
!macroend

Function .onInit
  StrCpy $AllUsers 0
  # Compared before the context changes what $LOCALAPPDATA means.
  StrCpy $R3 0
  ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${PRODUCT}"
    StrCpy $R3 1
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    !insertmacro RequireAdministrator
    SetShellVarContext all
  ${EndIf}
  # An update goes where the last install went, unless /D says otherwise.
  ${If} $R3 == 1
    ReadRegStr $R2 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R2 != ""
      StrCpy $INSTDIR $R2
    ${ElseIf} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  !define INSTALL_FILES
  !include "${FILES}"
  !undef INSTALL_FILES
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  # Started from the Start menu, it shows its usage in a console that stays
  # open for the next command, in the user's folder, where the program's name
  # works as a command as README.txt shows it: its folder goes in front of
  # PATH for this console alone. cmd takes the outer quotes off.
  SetOutPath "$PROFILE"
  CreateShortcut "${START_LINK}" "$SYSDIR\cmd.exe" \
    '/k "set "PATH=$INSTDIR;%PATH%" & "$INSTDIR\${EXE}" --help"' \
    "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "$(StartDescription)"
  # Send To puts the chosen files after the arguments. The links pass no
  # language: the program finds the user's itself.
  !insertmacro SendToNames "$(ExactWords)" "$(AllUsersWords)"
  CreateShortcut "$SendToPrepare" "$INSTDIR\${EXE}" "--pause --sort --prepare" \
    "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "$(PrepareDescription)"
  CreateShortcut "$SendToExact" "$INSTDIR\${EXE}" "--pause --sort" \
    "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "$(ExactDescription)"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  # Installed for all users when the machine's key names this folder.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $AllUsers 0
  ${If} $R0 == $INSTDIR
    StrCpy $AllUsers 1
    !insertmacro RequireAdministrator
    SetShellVarContext all
  ${EndIf}
FunctionEnd

# Deletes the link on the stack when it leads to this install's program: the
# Send To folder is the user's, and another copy of the program may have put a
# link of that name there since.
Function un.DeleteOwnLink
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $1 0
  StrCpy $2 0
  StrCpy $3 ""
  System::Call "ole32::CoCreateInstance(g '${CLSID_SHELL_LINK}', p 0, i 1, g '${IID_SHELL_LINK}', *p .r1) i .r4"
  ${If} $4 = 0
    System::Call "$1->0(g '${IID_PERSIST_FILE}', *p .r2) i .r4"
    ${If} $4 = 0
      # IPersistFile::Load, then IShellLinkW::GetPath.
      System::Call "$2->5(w r0, i 0) i .r4"
      ${If} $4 = 0
        System::Call "$1->3(w .r3, i ${NSIS_MAX_STRLEN}, p 0, i 0) i .r4"
      ${EndIf}
      System::Call "$2->2()"
    ${EndIf}
    System::Call "$1->2()"
  ${EndIf}
  ${If} $3 == "$INSTDIR\${EXE}"
    Delete "$0"
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macro DeleteOwnSendTo EXACT ALL_USERS
  !insertmacro SendToNames "${EXACT}" "${ALL_USERS}"
  Push "$SendToPrepare"
  Call un.DeleteOwnLink
  Push "$SendToExact"
  Call un.DeleteOwnLink
!macroend

Section "Uninstall"
  Delete "${START_LINK}"
  !insertmacro DeleteOwnSendTo "${EXACT_ENGLISH}" "${ALL_USERS_ENGLISH}"
  !insertmacro DeleteOwnSendTo "${EXACT_GERMAN}" "${ALL_USERS_GERMAN}"
  !define UNINSTALL_FILES
  !include "${FILES}"
  !undef UNINSTALL_FILES
  Delete "$INSTDIR\${UNINSTALLER}"
  # Only when empty: files a person put there stay.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
