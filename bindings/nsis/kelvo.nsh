; KELVO's twelve functions for NSIS installers (Unicode true; the System plug-in, x86-unicode).
;
;   Unicode true
;   !include kelvo.nsh
;   ...
;   InitPluginsDir
;   File "/oname=$PLUGINSDIR\KELVO.dll" "KELVO.dll"
;   ${KelvoUse} "$PLUGINSDIR\KELVO.dll"
;   ${KelvoInstallPackage} "file:///C:/Setup/app.msix" 0 0 $0 $1 $2
;   ${If} $0 != 0 ...   ; $0 status, $1 error code, $2 error text
;
; Every macro takes its inputs first and then the variables it writes: the status, the
; platform's error code, the error text, then the answer where there is one. It keeps every
; register ($0-$9, $R0-$R9) but those it is given to write.
;   - The status is the number of kelvo.h (0 success), or "error" when the System plug-in could
;     not make the call (KELVO.dll or the function not found).
;   - The error text is copied into the variable (at most NSIS_MAX_STRLEN characters) and
;     freed with msvcrt's free, the C runtime that allocated it; "" when there is none.
;   - Answers: 1 or 0 for the installed checks (the library writes one byte into a zeroed
;     int); the users as their SIDs separated by spaces, with their count.
;   - Dependency lists are built with ${KelvoListNew}, ${KelvoListSet} and freed with
;     ${KelvoListFree}, in msvcrt's memory; 0 means none.
; All calls are cdecl (?c), texts are UTF-16 (w). The deployment calls and the launch block
; until the platform has finished, up to ten minutes per operation.

!ifndef KELVO_NSH_INCLUDED
!define KELVO_NSH_INCLUDED
!include LogicLib.nsh

!ifndef NSIS_UNICODE
  !error "kelvo.nsh needs a Unicode installer: write Unicode true before including it"
!endif

Var KelvoDll

; ${KelvoUse} <path of KELVO.dll>: the DLL the other macros call (extract it first).
!define KelvoUse "!insertmacro KelvoUse"
!macro KelvoUse PATH
  StrCpy $KelvoDll "${PATH}"
!macroend

; Inside the macros, after System::Store "s": $9 the text pointer, $8 the code, $7 the status.
; Replaces the pointer in $9 by its text, freeing it.
!macro _KelvoTakeText
  ${If} $9 P<> 0
    StrCpy $6 $9
    System::Call 'kernel32::lstrcpynW(w .r9, p r6, i ${NSIS_MAX_STRLEN}) p'
    System::Call 'msvcrt::free(p r6) ?c'
  ${Else}
    StrCpy $9 ""
  ${EndIf}
!macroend

; Hands status, code and text (and an answer in $5) back to the caller's variables.
!macro _KelvoReturn STATUS CODE TEXT
  !insertmacro _KelvoTakeText
  Push $9
  Push $8
  Push $7
  System::Store "l"
  Pop ${STATUS}
  Pop ${CODE}
  Pop ${TEXT}
!macroend
!macro _KelvoReturnAnswer STATUS CODE TEXT ANSWER
  !insertmacro _KelvoTakeText
  Push $5
  Push $9
  Push $8
  Push $7
  System::Store "l"
  Pop ${STATUS}
  Pop ${CODE}
  Pop ${TEXT}
  Pop ${ANSWER}
!macroend

; ${KelvoInstallPackage} <uri> <dependency list or 0> <options> STATUS CODE TEXT
!define KelvoInstallPackage "!insertmacro KelvoInstallPackage"
!macro KelvoInstallPackage URI DEPENDENCIES OPTIONS STATUS CODE TEXT
  Push "${OPTIONS}"
  Push "${DEPENDENCIES}"
  Push "${URI}"
  System::Store "s"
  Pop $0
  Pop $1
  Pop $2
  System::Call '$KelvoDll::kelvoInstallPackage(w r0, p r1, i r2, *i 0 r8, *p 0 r9) i .r7 ?c'
  !insertmacro _KelvoReturn ${STATUS} ${CODE} ${TEXT}
!macroend

; ${KelvoInstallPackageForAllUsers} <uri> <dependency list or 0> <family name> <provision 1|0>
;     STATUS CODE TEXT
!define KelvoInstallPackageForAllUsers "!insertmacro KelvoInstallPackageForAllUsers"
!macro KelvoInstallPackageForAllUsers URI DEPENDENCIES FAMILY PROVISION STATUS CODE TEXT
  Push "${PROVISION}"
  Push "${FAMILY}"
  Push "${DEPENDENCIES}"
  Push "${URI}"
  System::Store "s"
  Pop $0
  Pop $1
  Pop $2
  Pop $3
  ; The by-value byte travels in a 4-byte cdecl slot.
  System::Call '$KelvoDll::kelvoInstallPackageForAllUsers(w r0, p r1, *i 0 r8, *p 0 r9, w r2, i r3) i .r7 ?c'
  !insertmacro _KelvoReturn ${STATUS} ${CODE} ${TEXT}
!macroend

; ${KelvoRegisterPackage} <full name> <dependency full-name list or 0> <options> STATUS CODE TEXT
!define KelvoRegisterPackage "!insertmacro KelvoRegisterPackage"
!macro KelvoRegisterPackage FULLNAME DEPENDENCIES OPTIONS STATUS CODE TEXT
  Push "${OPTIONS}"
  Push "${DEPENDENCIES}"
  Push "${FULLNAME}"
  System::Store "s"
  Pop $0
  Pop $1
  Pop $2
  System::Call '$KelvoDll::kelvoRegisterPackage(w r0, p r1, i r2, *i 0 r8, *p 0 r9) i .r7 ?c'
  !insertmacro _KelvoReturn ${STATUS} ${CODE} ${TEXT}
!macroend

; ${KelvoUninstallPackage} <full name> STATUS CODE TEXT
!define KelvoUninstallPackage "!insertmacro KelvoUninstallPackage"
!macro KelvoUninstallPackage FULLNAME STATUS CODE TEXT
  Push "${FULLNAME}"
  System::Store "s"
  Pop $0
  System::Call '$KelvoDll::kelvoUninstallPackage(w r0, *i 0 r8, *p 0 r9) i .r7 ?c'
  !insertmacro _KelvoReturn ${STATUS} ${CODE} ${TEXT}
!macroend

; ${KelvoUninstallPackageForAllUsers} <full name> <family name> STATUS CODE TEXT
!define KelvoUninstallPackageForAllUsers "!insertmacro KelvoUninstallPackageForAllUsers"
!macro KelvoUninstallPackageForAllUsers FULLNAME FAMILY STATUS CODE TEXT
  Push "${FAMILY}"
  Push "${FULLNAME}"
  System::Store "s"
  Pop $0
  Pop $1
  System::Call '$KelvoDll::kelvoUninstallPackageForAllUsers(w r0, *i 0 r8, *p 0 r9, w r1) i .r7 ?c'
  !insertmacro _KelvoReturn ${STATUS} ${CODE} ${TEXT}
!macroend

; ${KelvoLaunchPackage} <uri> STATUS CODE TEXT
!define KelvoLaunchPackage "!insertmacro KelvoLaunchPackage"
!macro KelvoLaunchPackage URI STATUS CODE TEXT
  Push "${URI}"
  System::Store "s"
  Pop $0
  System::Call '$KelvoDll::kelvoLaunchPackage(w r0, p 0, *i 0 r8, *p 0 r9) i .r7 ?c'
  !insertmacro _KelvoReturn ${STATUS} ${CODE} ${TEXT}
!macroend

; The installed checks: the System plug-in has no one-byte type, so the answer lands in a
; 4-byte int that starts at zero and of which the library writes the lowest byte.
!macro _KelvoInstalled FUNCTION NAME STATUS CODE TEXT INSTALLED
  Push "${NAME}"
  System::Store "s"
  Pop $0
  System::Call '$KelvoDll::${FUNCTION}(w r0, *i 0 r5, *i 0 r8, *p 0 r9) i .r7 ?c'
  IntOp $5 $5 & 0xFF
  !insertmacro _KelvoReturnAnswer ${STATUS} ${CODE} ${TEXT} ${INSTALLED}
!macroend

; ${KelvoIsPackageInstalledForCurrentUser} <full name> STATUS CODE TEXT INSTALLED
!define KelvoIsPackageInstalledForCurrentUser "!insertmacro KelvoIsPackageInstalledForCurrentUser"
!macro KelvoIsPackageInstalledForCurrentUser FULLNAME STATUS CODE TEXT INSTALLED
  !insertmacro _KelvoInstalled kelvoIsPackageInstalledForCurrentUser "${FULLNAME}" ${STATUS} ${CODE} ${TEXT} ${INSTALLED}
!macroend

; ${KelvoIsPackageWithFamilyNameInstalledForCurrentUser} <family name> STATUS CODE TEXT INSTALLED
!define KelvoIsPackageWithFamilyNameInstalledForCurrentUser "!insertmacro KelvoIsPackageWithFamilyNameInstalledForCurrentUser"
!macro KelvoIsPackageWithFamilyNameInstalledForCurrentUser FAMILY STATUS CODE TEXT INSTALLED
  !insertmacro _KelvoInstalled kelvoIsPackageWithFamilyNameInstalledForCurrentUser "${FAMILY}" ${STATUS} ${CODE} ${TEXT} ${INSTALLED}
!macroend

; ${KelvoIsPackageInstalledForAnyUser} <full name> STATUS CODE TEXT INSTALLED
!define KelvoIsPackageInstalledForAnyUser "!insertmacro KelvoIsPackageInstalledForAnyUser"
!macro KelvoIsPackageInstalledForAnyUser FULLNAME STATUS CODE TEXT INSTALLED
  !insertmacro _KelvoInstalled kelvoIsPackageInstalledForAnyUser "${FULLNAME}" ${STATUS} ${CODE} ${TEXT} ${INSTALLED}
!macroend

; ${KelvoGetInstalledPackageUsers} <full name> STATUS CODE TEXT COUNT USERS
; USERS: the SIDs separated by single spaces ("" for none). Each text, then the array, is
; freed with msvcrt's free.
!define KelvoGetInstalledPackageUsers "!insertmacro KelvoGetInstalledPackageUsers"
!macro KelvoGetInstalledPackageUsers FULLNAME STATUS CODE TEXT COUNT USERS
  Push "${FULLNAME}"
  System::Store "s"
  Pop $0
  System::Call '$KelvoDll::kelvoGetInstalledPackageUsers(w r0, *p 0 r1, *i 0 r8, *p 0 r9) i .r7 ?c'
  StrCpy $4 0
  StrCpy $5 ""
  ${If} $7 == 0
  ${AndIf} $1 P<> 0
    StrCpy $2 $1
    ${Do}
      System::Call '*$2(p .r3)'
      ${IfThen} $3 P= 0 ${|} ${ExitDo} ${|}
      System::Call 'kernel32::lstrcpynW(w .r6, p r3, i ${NSIS_MAX_STRLEN}) p'
      ${If} $5 == ""
        StrCpy $5 $6
      ${Else}
        StrCpy $5 "$5 $6"
      ${EndIf}
      System::Call 'msvcrt::free(p r3) ?c'
      IntOp $4 $4 + 1
      IntOp $2 $2 + 4
    ${Loop}
    System::Call 'msvcrt::free(p r1) ?c'
  ${EndIf}
  !insertmacro _KelvoTakeText
  Push $5
  Push $4
  Push $9
  Push $8
  Push $7
  System::Store "l"
  Pop ${STATUS}
  Pop ${CODE}
  Pop ${TEXT}
  Pop ${COUNT}
  Pop ${USERS}
!macroend

; The length protocol: the size with no buffer, then the name into a buffer. An empty
; resource id passes none (null). NAME_OUT is "" unless the status is 0.
!macro _KelvoCompose FUNCTION FIELDS STATUS NAME_OUT
  System::Call '$KelvoDll::${FUNCTION}(${FIELDS}, p 0, *i 0 r1) i .r7 ?c'
  StrCpy $5 ""
  ${If} $7 == 7
    System::Call '$KelvoDll::${FUNCTION}(${FIELDS}, w .r6, *i r1r1) i .r7 ?c'
    ${IfThen} $7 == 0 ${|} StrCpy $5 $6 ${|}
  ${EndIf}
  Push $5
  Push $7
  System::Store "l"
  Pop ${STATUS}
  Pop ${NAME_OUT}
!macroend

; ${KelvoGetPackageFullName} <name> <version> <architecture> <publisher> <resource id or "">
;     STATUS FULLNAME
!define KelvoGetPackageFullName "!insertmacro KelvoGetPackageFullName"
!macro KelvoGetPackageFullName NAME VERSION ARCHITECTURE PUBLISHER RESOURCEID STATUS FULLNAME
  Push "${RESOURCEID}"
  Push "${PUBLISHER}"
  Push "${ARCHITECTURE}"
  Push "${VERSION}"
  Push "${NAME}"
  System::Store "s"
  Pop $0
  Pop $2
  Pop $3
  Pop $4
  Pop $8
  ${If} $8 == ""
    !insertmacro _KelvoCompose kelvoGetPackageFullName "w r0, w r2, w r3, w r4, p 0" ${STATUS} ${FULLNAME}
  ${Else}
    !insertmacro _KelvoCompose kelvoGetPackageFullName "w r0, w r2, w r3, w r4, w r8" ${STATUS} ${FULLNAME}
  ${EndIf}
!macroend

; ${KelvoGetPackageFamilyName} <name> <architecture> <publisher> <resource id or ""> STATUS FAMILYNAME
!define KelvoGetPackageFamilyName "!insertmacro KelvoGetPackageFamilyName"
!macro KelvoGetPackageFamilyName NAME ARCHITECTURE PUBLISHER RESOURCEID STATUS FAMILYNAME
  Push "${RESOURCEID}"
  Push "${PUBLISHER}"
  Push "${ARCHITECTURE}"
  Push "${NAME}"
  System::Store "s"
  Pop $0
  Pop $2
  Pop $3
  Pop $8
  ${If} $8 == ""
    !insertmacro _KelvoCompose kelvoGetPackageFamilyName "w r0, w r2, w r3, p 0" ${STATUS} ${FAMILYNAME}
  ${Else}
    !insertmacro _KelvoCompose kelvoGetPackageFamilyName "w r0, w r2, w r3, w r8" ${STATUS} ${FAMILYNAME}
  ${EndIf}
!macroend

; Text lists (dependency URIs or full names): ${KelvoListNew} <count> LIST makes a list of
; <count> entries, all null (the end mark follows them); ${KelvoListSet} LIST <index> <text>
; fills one; ${KelvoListFree} LIST frees the texts and the list. All in msvcrt's memory.
!define KelvoListNew "!insertmacro KelvoListNew"
!macro KelvoListNew COUNT LIST
  Push "${COUNT}"
  System::Store "s"
  Pop $0
  IntOp $0 $0 + 1
  System::Call 'msvcrt::calloc(i r0, i 4) p .r1 ?c'
  Push $1
  System::Store "l"
  Pop ${LIST}
!macroend

!define KelvoListSet "!insertmacro KelvoListSet"
!macro KelvoListSet LIST INDEX TEXT
  Push "${TEXT}"
  Push "${INDEX}"
  Push "${LIST}"
  System::Store "s"
  Pop $0
  Pop $1
  Pop $2
  IntOp $1 $1 * 4
  IntOp $0 $0 + $1
  System::Call '*$0(p .r3)'
  System::Call 'msvcrt::free(p r3) ?c'
  System::Call 'msvcrt::_wcsdup(w r2) p .r3 ?c'
  System::Call '*$0(p r3)'
  System::Store "l"
!macroend

!define KelvoListFree "!insertmacro KelvoListFree"
!macro KelvoListFree LIST
  Push "${LIST}"
  System::Store "s"
  Pop $0
  ${If} $0 P<> 0
    StrCpy $1 $0
    ${Do}
      System::Call '*$1(p .r2)'
      ${IfThen} $2 P= 0 ${|} ${ExitDo} ${|}
      System::Call 'msvcrt::free(p r2) ?c'
      IntOp $1 $1 + 4
    ${Loop}
    System::Call 'msvcrt::free(p r0) ?c'
  ${EndIf}
  System::Store "l"
!macroend

!endif
