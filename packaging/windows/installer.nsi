# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer, built by `make package-windows` (cmake/package-windows.mk):
#   makensis -DVERSION=0.2.0 -DEXE=TUNEKITE_v03_v04_Packwerk.exe -DICON=... \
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
!define SENDTO_PREPARE "$SENDTO\${PRODUCT}.lnk"
!define SENDTO_EXACT "$SENDTO\${PRODUCT} (exact WAV).lnk"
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
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

Var AllUsers

# Rights for a per-machine install are checked before anything is written, so
# that a refused run leaves nothing half done.
!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "Installing for all users needs an administrator's command prompt." /SD IDOK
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
  # open for the next command.
  SetOutPath "$PROFILE"
  CreateShortcut "${START_LINK}" "$SYSDIR\cmd.exe" '/k ""$INSTDIR\${EXE}" --help"' \
    "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "Convert WAV files into a REU image"
  # Send To puts the chosen files after the arguments.
  CreateShortcut "${SENDTO_PREPARE}" "$INSTDIR\${EXE}" "--pause --sort --prepare" \
    "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "Prepare any audio files and put them into a REU image"
  CreateShortcut "${SENDTO_EXACT}" "$INSTDIR\${EXE}" "--pause --sort" \
    "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "Put 8-bit WAV files at a C64 rate into a REU image as they are"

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
  ${If} $R0 == $INSTDIR
    !insertmacro RequireAdministrator
    SetShellVarContext all
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "${START_LINK}"
  Delete "${SENDTO_PREPARE}"
  Delete "${SENDTO_EXACT}"
  !define UNINSTALL_FILES
  !include "${FILES}"
  !undef UNINSTALL_FILES
  Delete "$INSTDIR\${UNINSTALLER}"
  # Only when empty: files a person put there stay.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
