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
; It calls KELVO through the shipped header bindings/nsis/kelvo.nsh (its folder given with
; makensis "-X!addincludedir <folder>"), which makes the cdecl calls, copies and frees the
; texts and reads the answers.
Unicode true
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include kelvo.nsh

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

; Writes "<step>: <status> code=0x... text=..." for the status $0, code $2 and text $3 that a
; kelvo.nsh macro gave. No line end.
!macro Outcome STEP
  Call StatusName
  IntFmt $R2 "0x%08X" $2
  FileWrite $Results "${STEP}: $R0 code=$R2 text="
  ${If} $3 != ""
    FileWrite $Results '"$3"'
  ${Else}
    FileWrite $Results "-"
  ${EndIf}
!macroend

; A deployment or launch call already made.
!macro Done STEP
  !insertmacro Outcome "${STEP}"
  FileWrite $Results "$\n"
!macroend

; An installed check: its answer in $4.
!macro Installed STEP CHECK NAME
  !insertmacro ${CHECK} "${NAME}" $0 $2 $3 $4
  !insertmacro Outcome "${STEP}"
  FileWrite $Results " installed=$4$\n"
!macroend

!macro Users STEP
  ${KelvoGetInstalledPackageUsers} $FullName $0 $2 $3 $6 $7
  !insertmacro Outcome "${STEP}"
  ${IfThen} $7 != "" ${|} StrCpy $7 " $7" ${|}
  FileWrite $Results " count=$6$7$\n"
!macroend

; A composed name, or the manifest's when the platform cannot compose it.
!macro Compose STEP VAR FALLBACK
  Call StatusName
  ${If} $0 == 0
    FileWrite $Results "${STEP}: $R0 ${VAR}$\n"
  ${Else}
    FileWrite $Results "${STEP}: $R0 -$\n"
    StrCpy ${VAR} "${FALLBACK}"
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
  ${KelvoUse} "$PLUGINSDIR\KELVO.dll"
  SetOutPath $INSTDIR
  File "${PACKAGES}\${APP_FILE}"
  File "${PACKAGES}\${FRAMEWORK_FILE}"

  ${KelvoGetPackageFullName} "${NAME}" "1.4.0.0" "x64" "${PUBLISHER}" "" $0 $FullName
  !insertmacro Compose "full name" $FullName "${MANIFEST_FULL_NAME}"
  ${KelvoGetPackageFamilyName} "${NAME}" "x64" "${PUBLISHER}" "" $0 $FamilyName
  !insertmacro Compose "family name" $FamilyName "${MANIFEST_FAMILY_NAME}"

  ; file:///C:/folder/file
  StrCpy $R3 "file:///$INSTDIR"
  ${WordReplace} $R3 "\" "/" "+" $R3
  ${KelvoListNew} 1 $R4
  ${KelvoListSet} $R4 0 "$R3/${FRAMEWORK_FILE}"

  ${KelvoInstallPackage} "$R3/Missing_1.0.0.0_x64.msix" 0 0 $0 $2 $3
  !insertmacro Done "install missing file"
  ${KelvoInstallPackage} "$R3/${APP_FILE}" $R4 0 $0 $2 $3
  !insertmacro Done "install"

  !insertmacro Installed "installed for user" KelvoIsPackageInstalledForCurrentUser $FullName
  !insertmacro Installed "installed for any user" KelvoIsPackageInstalledForAnyUser $FullName
  !insertmacro Installed "installed by family" KelvoIsPackageWithFamilyNameInstalledForCurrentUser $FamilyName
  !insertmacro Users "users"
  ${KelvoLaunchPackage} "${PROTOCOL_URI}" $0 $2 $3
  !insertmacro Done "launch"
  ${KelvoUninstallPackage} $FullName $0 $2 $3
  !insertmacro Done "uninstall"
  !insertmacro Installed "installed for user after uninstall" KelvoIsPackageInstalledForCurrentUser $FullName
  !insertmacro Installed "installed for any user after uninstall" KelvoIsPackageInstalledForAnyUser $FullName
  !insertmacro Users "users after uninstall"

  ; The machine-wide pair and registration, so that every function is called.
  ${KelvoInstallPackageForAllUsers} "$R3/${APP_FILE}" $R4 $FamilyName 1 $0 $2 $3
  !insertmacro Done "install for all users"
  !insertmacro Installed "installed for any user after provisioning" KelvoIsPackageInstalledForAnyUser $FullName
  ${KelvoRegisterPackage} $FullName 0 0 $0 $2 $3
  !insertmacro Done "register"
  !insertmacro Installed "installed for user after registering" KelvoIsPackageInstalledForCurrentUser $FullName
  ${KelvoUninstallPackageForAllUsers} $FullName $FamilyName $0 $2 $3
  !insertmacro Done "uninstall for all users"
  !insertmacro Installed "installed for any user after removal" KelvoIsPackageInstalledForAnyUser $FullName
  ${KelvoRegisterPackage} $FullName 0 0 $0 $2 $3
  !insertmacro Done "register removed package"
  ${KelvoListFree} $R4

  FileClose $Results
  Delete "$INSTDIR\${APP_FILE}"
  Delete "$INSTDIR\${FRAMEWORK_FILE}"
  SetOutPath $TEMP
  RMDir $INSTDIR
SectionEnd
