; An Inno Setup 6 script (Unicode, 32-bit Setup) that installs the sample package Contoso Notes
; through KELVO.dll: Setup extracts KELVO.dll to its temporary folder (files:), installs the
; framework and then the app for the user, checks the result and launches the app's protocol;
; the uninstaller removes the package with the copy of KELVO.dll in {app}.
;
; Not run by this project's checks: Inno Setup's compiler and Setup run on Windows only
; (docs/installers.md).
;
; KELVO's functions are cdecl; String parameters reach them as UTF-16 pointers. The texts the
; library hands out (errorText, the users list) are read through kernel32 and freed with
; msvcrt.dll's free, the C runtime that allocated them.

[Setup]
AppName=Contoso Notes
AppVersion=1.4.0.0
DefaultDirName={autopf}\Contoso Notes
PrivilegesRequired=lowest
OutputBaseFilename=contoso-notes-setup

[Files]
Source: "KELVO.dll"; Flags: dontcopy
Source: "KELVO.dll"; DestDir: "{app}"
Source: "Contoso.Notes_1.4.0.0_x64.msix"; DestDir: "{app}"
Source: "Contoso.Runtime_2.1.0.0_neutral.msix"; DestDir: "{app}"

[Code]
const
  KELVO_SUCCESS = 0;
  KELVO_BUFFER_TOO_SMALL = 7;
  FullName = 'Contoso.Notes_1.4.0.0_x64__es6m0kbsra3kr';
  FamilyName = 'Contoso.Notes_es6m0kbsra3kr';

{ Pointers are 32-bit Cardinals in 32-bit Setup. }
function kelvoInstallPackage(PackageUri: String; DependencyPackageUris: Cardinal;
  DeploymentOptions: Integer; var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoInstallPackage@files:KELVO.dll cdecl';
function kelvoIsPackageInstalledForCurrentUser(PackageFullName: String; var Installed: Byte;
  var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoIsPackageInstalledForCurrentUser@files:KELVO.dll cdecl';
function kelvoIsPackageWithFamilyNameInstalledForCurrentUser(PackageFamilyName: String;
  var Installed: Byte; var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoIsPackageWithFamilyNameInstalledForCurrentUser@files:KELVO.dll cdecl';
function kelvoGetInstalledPackageUsers(PackageFullName: String; var Users: Cardinal;
  var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoGetInstalledPackageUsers@files:KELVO.dll cdecl';
function kelvoLaunchPackage(LaunchUri: String; Reserved: Cardinal; var ErrorCode: Cardinal;
  var ErrorText: Cardinal): Cardinal;
  external 'kelvoLaunchPackage@files:KELVO.dll cdecl';
function kelvoGetPackageFullName(Name, Version, Architecture, Publisher: String;
  ResourceId: Cardinal; FullNameBuffer: String; var FullNameLength: Cardinal): Cardinal;
  external 'kelvoGetPackageFullName@files:KELVO.dll cdecl';

{ The uninstaller has no files: folder; it uses the copy installed in {app}. }
function kelvoUninstallPackage(PackageFullName: String; var ErrorCode: Cardinal;
  var ErrorText: Cardinal): Cardinal;
  external 'kelvoUninstallPackage@{app}\KELVO.dll cdecl uninstallonly';

{ The C runtime the library's texts come from, and the means to read them. }
procedure CrtFree(Memory: Cardinal);
  external 'free@msvcrt.dll cdecl';
function lstrlenW(Memory: Cardinal): Integer;
  external 'lstrlenW@kernel32.dll stdcall';
function lstrcpynW(Destination: String; Source: Cardinal; MaxLength: Integer): Cardinal;
  external 'lstrcpynW@kernel32.dll stdcall';
procedure ReadPointer(var Destination: Cardinal; Source: Cardinal; Size: Cardinal);
  external 'RtlMoveMemory@kernel32.dll stdcall';

{ The library's text at Memory as a String; the text is freed. }
function TakeText(Memory: Cardinal): String;
var
  TextLength: Integer;
begin
  Result := '';
  if Memory = 0 then
    Exit;
  TextLength := lstrlenW(Memory);
  SetLength(Result, TextLength + 1);
  lstrcpynW(Result, Memory, TextLength + 1);
  SetLength(Result, TextLength);
  CrtFree(Memory);
end;

function Outcome(Call: String; Status, ErrorCode, ErrorText: Cardinal): Boolean;
begin
  Log(Format('%s: status %d, error code 0x%.8x, error text "%s"',
    [Call, Status, ErrorCode, TakeText(ErrorText)]));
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

procedure CountUsers();
var
  Users, User, ErrorCode, ErrorText, Index: Cardinal;
begin
  Users := 0;
  if Outcome('kelvoGetInstalledPackageUsers',
      kelvoGetInstalledPackageUsers(FullName, Users, ErrorCode, ErrorText),
      ErrorCode, ErrorText) and (Users <> 0) then
  begin
    { Each text, then the array, with msvcrt's free. }
    Index := 0;
    repeat
      ReadPointer(User, Users + Index * 4, 4);
      if User <> 0 then
        Log('user: ' + TakeText(User));
      Index := Index + 1;
    until User = 0;
    CrtFree(Users);
  end;
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  ErrorCode, ErrorText, NameLength: Cardinal;
  Installed: Byte;
  Composed: String;
begin
  if CurStep <> ssPostInstall then
    Exit;
  { The length protocol: length 0 asks for the size, then the name goes into a buffer of it. }
  NameLength := 0;
  if kelvoGetPackageFullName('Contoso.Notes', '1.4.0.0', 'x64',
      'CN=Contoso Software, O=Contoso Ltd., C=US', 0, '', NameLength) = KELVO_BUFFER_TOO_SMALL then
  begin
    SetLength(Composed, NameLength);
    { On success NameLength keeps the size given: the name is one unit shorter. }
    if kelvoGetPackageFullName('Contoso.Notes', '1.4.0.0', 'x64',
        'CN=Contoso Software, O=Contoso Ltd., C=US', 0, Composed, NameLength) = KELVO_SUCCESS then
      Log('full name: ' + Copy(Composed, 1, NameLength - 1));
  end;
  { The framework first, then the app, so that no dependency list is needed. }
  if not Outcome('kelvoInstallPackage (framework)',
      kelvoInstallPackage(FileUri(ExpandConstant('{app}\Contoso.Runtime_2.1.0.0_neutral.msix')),
        0, 0, ErrorCode, ErrorText), ErrorCode, ErrorText) or
     not Outcome('kelvoInstallPackage',
      kelvoInstallPackage(FileUri(ExpandConstant('{app}\Contoso.Notes_1.4.0.0_x64.msix')),
        0, 0, ErrorCode, ErrorText), ErrorCode, ErrorText) then
  begin
    MsgBox('Contoso Notes could not be installed.', mbError, MB_OK);
    Exit;
  end;
  { A Byte answer: Pascal Script has the type, so nothing else is written. }
  Installed := 0;
  if Outcome('kelvoIsPackageInstalledForCurrentUser',
      kelvoIsPackageInstalledForCurrentUser(FullName, Installed, ErrorCode, ErrorText),
      ErrorCode, ErrorText) then
    Log(Format('installed for the user: %d', [Installed]));
  Installed := 0;
  if Outcome('kelvoIsPackageWithFamilyNameInstalledForCurrentUser',
      kelvoIsPackageWithFamilyNameInstalledForCurrentUser(FamilyName, Installed, ErrorCode,
        ErrorText), ErrorCode, ErrorText) then
    Log(Format('installed by family: %d', [Installed]));
  CountUsers();
  Outcome('kelvoLaunchPackage',
    kelvoLaunchPackage('contoso-notes:open?note=welcome', 0, ErrorCode, ErrorText),
    ErrorCode, ErrorText);
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
var
  ErrorCode, ErrorText: Cardinal;
begin
  if CurUninstallStep <> usUninstall then
    Exit;
  Outcome('kelvoUninstallPackage', kelvoUninstallPackage(FullName, ErrorCode, ErrorText),
    ErrorCode, ErrorText);
  { Release the DLL so that the uninstaller can delete it. }
  UnloadDLL(ExpandConstant('{app}\KELVO.dll'));
end;
