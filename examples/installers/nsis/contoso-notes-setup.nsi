; A silent installer for the sample package Contoso Notes through KELVO.dll: it unpacks the
; package and its framework into the install folder, installs them for the user, checks that
; the package is installed (for the user, for any user, by family), lists its users, launches
; its protocol, uninstalls it and checks again; then installs it for all users, registers it,
; removes it for all users and tries to register it again. Each call's status, error code,
; error text and answer go to the results file, one line per call.
;
; Build:  makensis -DKELVO_DLL=<KELVO.dll> -DPACKAGES=<folder of the .msix files>
;                  -DOUTFILE=<setup.exe> contoso-notes-setup.nsi
; Run:    setup.exe /S /RESULTS=<results file> [/D=<install folder without spaces>]
;
; KELVO's functions are cdecl (?c); their texts are UTF-16 (w, this is a Unicode installer).
; Every text the library hands out comes from the system's msvcrt.dll and goes back to it
; through msvcrt::free, never System::Free. The one-byte answers land in a zeroed 4-byte int.
Unicode true
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!ifndef KELVO_DLL | PACKAGES | OUTFILE
  !error "define KELVO_DLL, PACKAGES and OUTFILE (see the head of this script)"
!endif

Name "Contoso Notes"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent
; No spaces: the file: URIs below are made by turning \ into / only.
InstallDir "C:\ContosoNotesSetup"

!define APP_FILE "Contoso.Notes_1.4.0.0_x64.msix"
!define FRAMEWORK_FILE "Contoso.Runtime_2.1.0.0_neutral.msix"
!define NAME "Contoso.Notes"
!define PUBLISHER "CN=Contoso Software, O=Contoso Ltd., C=US"
; The names as the manifest gives them, for when the platform cannot compose them.
!define MANIFEST_FULL_NAME "Contoso.Notes_1.4.0.0_x64__es6m0kbsra3kr"
!define MANIFEST_FAMILY_NAME "Contoso.Notes_es6m0kbsra3kr"
!define PROTOCOL_URI "contoso-notes:open?note=welcome"

Var Kelvo
Var Results
Var FullName
Var FamilyName

; $R0 = the name of the status in $0.
Function StatusName
  ${Switch} $0
    ${Case} 0
      StrCpy $R0 KELVO_SUCCESS
      ${Break}
    ${Case} 1
      StrCpy $R0 KELVO_FAILURE
      ${Break}
    ${Case} 2
      StrCpy $R0 KELVO_INVALID_ARGUMENT
      ${Break}
    ${Case} 3
      StrCpy $R0 KELVO_CANCELED
      ${Break}
    ${Case} 4
      StrCpy $R0 KELVO_PACKAGES_IN_USE
      ${Break}
    ${Case} 7
      StrCpy $R0 KELVO_BUFFER_TOO_SMALL
      ${Break}
    ${Case} 8
      StrCpy $R0 KELVO_PACKAGE_DOWNGRADE
      ${Break}
    ${Case} 11
      StrCpy $R0 KELVO_PACKAGE_ALREADY_EXISTS
      ${Break}
    ${Case} error
      ; The System plug-in could not make the call (KELVO.dll or the function not found).
      StrCpy $R0 "NOT CALLED"
      SetErrorLevel 1
      ${Break}
    ${Default}
      StrCpy $R0 "status $0"
      ${Break}
  ${EndSwitch}
FunctionEnd

; $R1 = the library's text at the pointer $R1 (copied into the installer's own string).
Function ReadText
  System::Call 'kernel32::lstrcpynW(w .R1, p R1, i ${NSIS_MAX_STRLEN}) p'
FunctionEnd

; Writes "<step>: <status> code=0x... text=..." for the status $0, code $2 and text pointer
; $3, and frees the text with the C runtime that allocated it. No line end.
!macro Outcome STEP
  Call StatusName
  IntFmt $R2 "0x%08X" $2
  FileWrite $Results "${STEP}: $R0 code=$R2 text="
  ${If} $3 P<> 0
    StrCpy $R1 $3
    Call ReadText
    FileWrite $Results '"$R1"'
    System::Call 'msvcrt::free(p r3) ?c'
  ${Else}
    FileWrite $Results "-"
  ${EndIf}
!macroend

; An installed check: $0 status, $4 the answer. The library writes one byte; the System
; plug-in has no byte type, so the answer is a 4-byte int, zeroed first.
!macro Installed STEP FUNCTION NAME
  System::Call '$Kelvo::${FUNCTION}(w "${NAME}", *i 0 r4, *i .r2, *p 0 r3) i .r0 ?c'
  !insertmacro Outcome "${STEP}"
  FileWrite $Results " installed=$4$\n"
!macroend

; The users of a package: a null-terminated array of texts; each text, then the array, is
; freed with msvcrt's free.
!macro Users STEP
  System::Call '$Kelvo::kelvoGetInstalledPackageUsers(w "$FullName", *p 0 r5, *i .r2, *p 0 r3) i .r0 ?c'
  !insertmacro Outcome "${STEP}"
  StrCpy $6 0
  StrCpy $7 ""
  ${If} $5 P<> 0
    StrCpy $8 $5
    ${Do}
      System::Call '*$8(p .R1)'
      ${IfThen} $R1 P= 0 ${|} ${ExitDo} ${|}
      StrCpy $9 $R1
      Call ReadText
      StrCpy $7 "$7 $R1"
      System::Call 'msvcrt::free(p r9) ?c'
      IntOp $6 $6 + 1
      IntOp $8 $8 + 4
    ${Loop}
    System::Call 'msvcrt::free(p r5) ?c'
  ${EndIf}
  FileWrite $Results " count=$6$7$\n"
!macroend

; A deployment or launch call already made: $0 status, $2 code, $3 text.
!macro Done STEP
  !insertmacro Outcome "${STEP}"
  FileWrite $Results "$\n"
!macroend

; The length protocol: the size with a null buffer, then the name into a buffer.
!macro Compose STEP FUNCTION FIELDS FALLBACK VAR
  System::Call '$Kelvo::${FUNCTION}(${FIELDS}, p 0, p 0, *i 0 r1) i .r0 ?c'
  Call StatusName
  FileWrite $Results "${STEP} size: $R0 length=$1$\n"
  StrCpy ${VAR} "${FALLBACK}"
  ${If} $0 == 7
    System::Call '$Kelvo::${FUNCTION}(${FIELDS}, p 0, w .r2, *i r1r1) i .r0 ?c'
    Call StatusName
    ${If} $0 == 0
      StrCpy ${VAR} $2
    ${Else}
      StrCpy $2 "-"
    ${EndIf}
    FileWrite $Results "${STEP}: $R0 $2$\n"
  ${EndIf}
!macroend

Section "Contoso Notes"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/RESULTS=" $R1
  ${If} ${Errors}
    SetErrorLevel 2
    Quit
  ${EndIf}
  FileOpen $Results $R1 w
  SetErrorLevel 0

  InitPluginsDir
  SetOutPath $PLUGINSDIR
  File "${KELVO_DLL}"
  StrCpy $Kelvo "$PLUGINSDIR\KELVO.dll"
  SetOutPath $INSTDIR
  File "${PACKAGES}\${APP_FILE}"
  File "${PACKAGES}\${FRAMEWORK_FILE}"

  !insertmacro Compose "full name" kelvoGetPackageFullName \
      'w "${NAME}", w "1.4.0.0", w "x64", w "${PUBLISHER}"' "${MANIFEST_FULL_NAME}" $FullName
  !insertmacro Compose "family name" kelvoGetPackageFamilyName \
      'w "${NAME}", w "x64", w "${PUBLISHER}"' "${MANIFEST_FAMILY_NAME}" $FamilyName

  ; file:///C:/folder/file
  StrCpy $R3 "file:///$INSTDIR"
  ${WordReplace} $R3 "\" "/" "+" $R3
  ; The dependencies: a null-terminated array of texts, in the C runtime's memory.
  System::Call 'msvcrt::_wcsdup(w "$R3/${FRAMEWORK_FILE}") p .r6 ?c'
  System::Call 'msvcrt::calloc(i 2, i 4) p .r7 ?c'
  System::Call '*$7(p r6, p 0)'

  System::Call '$Kelvo::kelvoInstallPackage(w "$R3/Missing_1.0.0.0_x64.msix", p 0, i 0, *i .r2, *p 0 r3) i .r0 ?c'
  !insertmacro Done "install missing file"
  System::Call '$Kelvo::kelvoInstallPackage(w "$R3/${APP_FILE}", p r7, i 0, *i .r2, *p 0 r3) i .r0 ?c'
  !insertmacro Done "install"

  !insertmacro Installed "installed for user" kelvoIsPackageInstalledForCurrentUser $FullName
  !insertmacro Installed "installed for any user" kelvoIsPackageInstalledForAnyUser $FullName
  !insertmacro Installed "installed by family" kelvoIsPackageWithFamilyNameInstalledForCurrentUser $FamilyName
  !insertmacro Users "users"
  System::Call '$Kelvo::kelvoLaunchPackage(w "${PROTOCOL_URI}", p 0, *i .r2, *p 0 r3) i .r0 ?c'
  !insertmacro Done "launch"
  System::Call '$Kelvo::kelvoUninstallPackage(w "$FullName", *i .r2, *p 0 r3) i .r0 ?c'
  !insertmacro Done "uninstall"
  !insertmacro Installed "installed for user after uninstall" kelvoIsPackageInstalledForCurrentUser $FullName
  !insertmacro Installed "installed for any user after uninstall" kelvoIsPackageInstalledForAnyUser $FullName
  !insertmacro Users "users after uninstall"

  ; The machine-wide pair and registration. The by-value byte (provisionForAllUsers) goes as an
  ; int: cdecl passes it in a 4-byte slot.
  System::Call '$Kelvo::kelvoInstallPackageForAllUsers(w "$R3/${APP_FILE}", p r7, *i .r2, *p 0 r3, w "$FamilyName", i 1) i .r0 ?c'
  !insertmacro Done "install for all users"
  !insertmacro Installed "installed for any user after provisioning" kelvoIsPackageInstalledForAnyUser $FullName
  System::Call '$Kelvo::kelvoRegisterPackage(w "$FullName", p 0, i 0, *i .r2, *p 0 r3) i .r0 ?c'
  !insertmacro Done "register"
  !insertmacro Installed "installed for user after registering" kelvoIsPackageInstalledForCurrentUser $FullName
  System::Call '$Kelvo::kelvoUninstallPackageForAllUsers(w "$FullName", *i .r2, *p 0 r3, w "$FamilyName") i .r0 ?c'
  !insertmacro Done "uninstall for all users"
  !insertmacro Installed "installed for any user after removal" kelvoIsPackageInstalledForAnyUser $FullName
  System::Call '$Kelvo::kelvoRegisterPackage(w "$FullName", p 0, i 0, *i .r2, *p 0 r3) i .r0 ?c'
  !insertmacro Done "register removed package"
  System::Call 'msvcrt::free(p r6) ?c'
  System::Call 'msvcrt::free(p r7) ?c'

  FileClose $Results
  Delete "$INSTDIR\${APP_FILE}"
  Delete "$INSTDIR\${FRAMEWORK_FILE}"
  SetOutPath $TEMP
  RMDir $INSTDIR
SectionEnd
