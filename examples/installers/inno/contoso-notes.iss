; An Inno Setup 6 script (Unicode, 32-bit Setup) that installs the sample package Contoso Notes
; through KELVO.dll and the shipped include file bindings/inno/kelvo.iss: Setup extracts
; KELVO.dll to its temporary folder, installs the framework and then the app for the user,
; checks the result, lists the users and launches the app's protocol; the uninstaller removes
; the package with the copy of KELVO.dll in {app}.
;
; Not run by this project's checks: Inno Setup's compiler and Setup run on Windows only
; (docs/installers.md).
;
; Compile with KELVO.dll, kelvo.iss and the two .msix files beside this script (as in the
; release zip: copy bindings\inno\kelvo.iss and bin\KELVO.dll here).

#include "kelvo.iss"

[Setup]
AppName=Contoso Notes
AppVersion=1.4.0.0
DefaultDirName={autopf}\Contoso Notes
PrivilegesRequired=lowest
OutputBaseFilename=contoso-notes-setup

[Files]
Source: "KELVO.dll"; DestDir: "{app}"
Source: "Contoso.Notes_1.4.0.0_x64.msix"; DestDir: "{app}"
Source: "Contoso.Runtime_2.1.0.0_neutral.msix"; DestDir: "{app}"

[Code]
const
  Publisher = 'CN=Contoso Software, O=Contoso Ltd., C=US';
  ManifestFullName = 'Contoso.Notes_1.4.0.0_x64__es6m0kbsra3kr';
  ManifestFamilyName = 'Contoso.Notes_es6m0kbsra3kr';

var
  FullName, FamilyName: String;

function Outcome(Call: String; Status, ErrorCode: Cardinal; ErrorText: String): Boolean;
begin
  Log(Format('%s: status %d, error code 0x%.8x, error text "%s"', [Call, Status, ErrorCode, ErrorText]));
  Result := Status = KELVO_SUCCESS;
end;

{ file:///C:/folder/file; a path with spaces or '%' needs those percent-encoded too. }
function FileUri(Path: String): String;
begin
  Result := Path;
  StringChangeEx(Result, '%', '%25', True);
  StringChangeEx(Result, ' ', '%20', True);
  StringChangeEx(Result, '\', '/', True);
  Result := 'file:///' + Result;
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  ErrorCode: Cardinal;
  ErrorText: String;
  Installed: Boolean;
  Dependencies, Users: TArrayOfString;
  Index: Integer;
begin
  if CurStep <> ssPostInstall then
    Exit;
  { The names as the platform composes them; the manifest's where it cannot (older Windows). }
  if KelvoFullName('Contoso.Notes', '1.4.0.0', 'x64', Publisher, '', FullName) <> KELVO_SUCCESS then
    FullName := ManifestFullName;
  if KelvoFamilyName('Contoso.Notes', 'x64', Publisher, '', FamilyName) <> KELVO_SUCCESS then
    FamilyName := ManifestFamilyName;
  Log('full name: ' + FullName + ', family name: ' + FamilyName);

  SetArrayLength(Dependencies, 1);
  Dependencies[0] := FileUri(ExpandConstant('{app}\Contoso.Runtime_2.1.0.0_neutral.msix'));
  if not Outcome('install', KelvoInstall(FileUri(ExpandConstant('{app}\Contoso.Notes_1.4.0.0_x64.msix')),
      Dependencies, 0, ErrorCode, ErrorText), ErrorCode, ErrorText) then
  begin
    MsgBox('Contoso Notes could not be installed: ' + ErrorText, mbError, MB_OK);
    Exit;
  end;
  if Outcome('installed for the user', KelvoIsInstalledForCurrentUser(FullName, Installed, ErrorCode,
      ErrorText), ErrorCode, ErrorText) then
    Log(Format('installed for the user: %d', [Ord(Installed)]));
  if Outcome('installed by family', KelvoIsFamilyInstalledForCurrentUser(FamilyName, Installed, ErrorCode,
      ErrorText), ErrorCode, ErrorText) then
    Log(Format('installed by family: %d', [Ord(Installed)]));
  if Outcome('users', KelvoGetUsers(FullName, Users, ErrorCode, ErrorText), ErrorCode, ErrorText) then
    for Index := 0 to GetArrayLength(Users) - 1 do
      Log('user: ' + Users[Index]);
  Outcome('launch', KelvoLaunch('contoso-notes:open?note=welcome', ErrorCode, ErrorText), ErrorCode,
    ErrorText);
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
var
  ErrorCode, Text: Cardinal;
begin
  if CurUninstallStep <> usUninstall then
    Exit;
  Text := 0;
  Outcome('uninstall', UninstKelvoUninstallPackage(ManifestFullName, ErrorCode, Text), ErrorCode,
    KelvoTakeText(Text));
  { Release the DLL so that the uninstaller can delete it. }
  UnloadDLL(ExpandConstant('{app}\KELVO.dll'));
end;
