; KELVO's twelve functions for Inno Setup 6 scripts (Unicode, 32-bit Setup). Include it:
;
;   #define KELVO_DLL "KELVO.dll"          ; where the compiler finds the DLL (default: beside the script)
;   #include "kelvo.iss"
;
; It adds KELVO.dll to [Files] (dontcopy: Setup extracts it to its temporary folder on the
; first call) and, in [Code]:
;   - the `external` declarations of the twelve functions, cdecl, for Setup (files:, setuponly);
;   - three for the uninstaller, which has no temporary copy and calls the KELVO.dll that the
;     script installs in {app} (UninstKelvo...; call UnloadDLL(ExpandConstant('{app}\KELVO.dll'))
;     after the last call, so that the DLL can be deleted);
;   - helpers that copy and free what the library hands out (KelvoTakeText, KelvoTakeUsers)
;     and build text lists (KelvoListNew, KelvoListFree), all with msvcrt.dll's C runtime;
;   - helpers that do all of that for you: String texts in and out, a TArrayOfString for
;     lists, Boolean answers, nothing to free: KelvoInstall, KelvoInstallForAllUsers,
;     KelvoRegister, KelvoUninstall, KelvoUninstallForAllUsers, KelvoLaunch,
;     KelvoIsInstalledForCurrentUser, KelvoIsFamilyInstalledForCurrentUser,
;     KelvoIsInstalledForAnyUser, KelvoGetUsers, KelvoFullName, KelvoFamilyName. (Pascal
;     Script ignores case, so they cannot share the raw functions' names.)
;
; Not run by this project's checks: Inno Setup's compiler and Setup run on Windows only and
; Debian does not package them (docs/installers.md). The declarations follow kelvo.h and
; Inno Setup's rules for external functions; test on Windows before relying on them.

#ifndef KELVO_DLL
  #define KELVO_DLL "KELVO.dll"
#endif

[Files]
Source: "{#KELVO_DLL}"; Flags: dontcopy

[Code]
const
  KELVO_SUCCESS = 0;
  KELVO_FAILURE = 1;
  KELVO_INVALID_ARGUMENT = 2;
  KELVO_CANCELED = 3;
  KELVO_PACKAGES_IN_USE = 4;
  KELVO_BUFFER_TOO_SMALL = 7;
  KELVO_PACKAGE_DOWNGRADE = 8;
  KELVO_FIREWALL_SERVICE_NOT_RUNNING = 9;
  KELVO_OUT_OF_DISK_SPACE = 10;
  KELVO_PACKAGE_ALREADY_EXISTS = 11;
  KELVO_BLOCKED_BY_POLICY = 12;
  KELVO_INSTALL_POLICY_FAILURE = 14;
  KELVO_VOLUME_OFFLINE = 15;
  KELVO_REPOSITORY_CORRUPTED = 16;
  KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM = 17;

{ The raw declarations. Pointers are 32-bit Cardinals in 32-bit Setup; a text list is the
  address of a null-terminated array of texts (0: none); a returned text is the address of
  the library's text, which KelvoTakeText reads and frees. }
function kelvoInstallPackage(PackageUri: String; DependencyPackageUris: Cardinal;
  DeploymentOptions: Integer; var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoInstallPackage@files:KELVO.dll cdecl setuponly';
function kelvoInstallPackageForAllUsers(PackageUri: String; DependencyPackageUris: Cardinal;
  var ErrorCode: Cardinal; var ErrorText: Cardinal; PackageFamilyName: String;
  ProvisionForAllUsers: Byte): Cardinal;
  external 'kelvoInstallPackageForAllUsers@files:KELVO.dll cdecl setuponly';
function kelvoRegisterPackage(PackageFullName: String; DependencyPackageFullNames: Cardinal;
  DeploymentOptions: Integer; var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoRegisterPackage@files:KELVO.dll cdecl setuponly';
function kelvoUninstallPackage(PackageFullName: String; var ErrorCode: Cardinal;
  var ErrorText: Cardinal): Cardinal;
  external 'kelvoUninstallPackage@files:KELVO.dll cdecl setuponly';
function kelvoUninstallPackageForAllUsers(PackageFullName: String; var ErrorCode: Cardinal;
  var ErrorText: Cardinal; PackageFamilyName: String): Cardinal;
  external 'kelvoUninstallPackageForAllUsers@files:KELVO.dll cdecl setuponly';
{ One-byte answers: Pascal Script's Byte is exact. }
function kelvoIsPackageInstalledForCurrentUser(PackageFullName: String; var Installed: Byte;
  var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoIsPackageInstalledForCurrentUser@files:KELVO.dll cdecl setuponly';
function kelvoIsPackageWithFamilyNameInstalledForCurrentUser(PackageFamilyName: String;
  var Installed: Byte; var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoIsPackageWithFamilyNameInstalledForCurrentUser@files:KELVO.dll cdecl setuponly';
function kelvoIsPackageInstalledForAnyUser(PackageFullName: String; var Installed: Byte;
  var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoIsPackageInstalledForAnyUser@files:KELVO.dll cdecl setuponly';
function kelvoGetInstalledPackageUsers(PackageFullName: String; var Users: Cardinal;
  var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoGetInstalledPackageUsers@files:KELVO.dll cdecl setuponly';
function kelvoLaunchPackage(LaunchUri: String; Reserved: Cardinal; var ErrorCode: Cardinal;
  var ErrorText: Cardinal): Cardinal;
  external 'kelvoLaunchPackage@files:KELVO.dll cdecl setuponly';
{ ResourceId: the address of a text, or 0 for none. FullName: a String of FullNameLength
  characters, or '' with a length of 0 to learn the size. }
function kelvoGetPackageFullName(Name, Version, Architecture, Publisher: String;
  ResourceId: Cardinal; FullName: String; var FullNameLength: Cardinal): Cardinal;
  external 'kelvoGetPackageFullName@files:KELVO.dll cdecl setuponly';
function kelvoGetPackageFamilyName(Name, Architecture, Publisher: String; ResourceId: Cardinal;
  FamilyName: String; var FamilyNameLength: Cardinal): Cardinal;
  external 'kelvoGetPackageFamilyName@files:KELVO.dll cdecl setuponly';

{ For the uninstaller: the copy of KELVO.dll that the script installs in {app}. }
function UninstKelvoUninstallPackage(PackageFullName: String; var ErrorCode: Cardinal;
  var ErrorText: Cardinal): Cardinal;
  external 'kelvoUninstallPackage@{app}\KELVO.dll cdecl uninstallonly';
function UninstKelvoUninstallPackageForAllUsers(PackageFullName: String; var ErrorCode: Cardinal;
  var ErrorText: Cardinal; PackageFamilyName: String): Cardinal;
  external 'kelvoUninstallPackageForAllUsers@{app}\KELVO.dll cdecl uninstallonly';
function UninstKelvoIsPackageInstalledForCurrentUser(PackageFullName: String; var Installed: Byte;
  var ErrorCode: Cardinal; var ErrorText: Cardinal): Cardinal;
  external 'kelvoIsPackageInstalledForCurrentUser@{app}\KELVO.dll cdecl uninstallonly';

{ The C runtime the library's texts come from and go back to, and the means to read memory. }
procedure KelvoCrtFree(Memory: Cardinal);
  external 'free@msvcrt.dll cdecl';
function KelvoCrtCalloc(Count, Size: Cardinal): Cardinal;
  external 'calloc@msvcrt.dll cdecl';
function KelvoCrtWcsdup(Text: String): Cardinal;
  external '_wcsdup@msvcrt.dll cdecl';
function KelvoLstrlenW(Memory: Cardinal): Integer;
  external 'lstrlenW@kernel32.dll stdcall';
function KelvoLstrcpynW(Destination: String; Source: Cardinal; MaxLength: Integer): Cardinal;
  external 'lstrcpynW@kernel32.dll stdcall';
procedure KelvoReadPointer(var Destination: Cardinal; Source: Cardinal; Size: Cardinal);
  external 'RtlMoveMemory@kernel32.dll stdcall';
procedure KelvoWritePointer(Destination: Cardinal; var Source: Cardinal; Size: Cardinal);
  external 'RtlMoveMemory@kernel32.dll stdcall';

{ The library's text at Memory as a String, and the text freed ('' for 0). }
function KelvoTakeText(Memory: Cardinal): String;
var
  TextLength: Integer;
begin
  Result := '';
  if Memory = 0 then
    Exit;
  TextLength := KelvoLstrlenW(Memory);
  SetLength(Result, TextLength + 1);
  KelvoLstrcpynW(Result, Memory, TextLength + 1);
  SetLength(Result, TextLength);
  KelvoCrtFree(Memory);
end;

{ The users list as Strings: each text, then the array, freed. }
function KelvoTakeUsers(Users: Cardinal): TArrayOfString;
var
  User, Index: Cardinal;
begin
  SetArrayLength(Result, 0);
  if Users = 0 then
    Exit;
  Index := 0;
  repeat
    KelvoReadPointer(User, Users + Index * 4, 4);
    if User <> 0 then
    begin
      SetArrayLength(Result, Index + 1);
      Result[Index] := KelvoTakeText(User);
      Index := Index + 1;
    end;
  until User = 0;
  KelvoCrtFree(Users);
end;

{ A null-terminated list of copies of Texts in msvcrt's memory (0 for none); KelvoListFree
  frees it. }
function KelvoListNew(Texts: TArrayOfString): Cardinal;
var
  Index, Duplicate: Cardinal;
begin
  Result := 0;
  if GetArrayLength(Texts) = 0 then
    Exit;
  Result := KelvoCrtCalloc(GetArrayLength(Texts) + 1, 4);
  for Index := 0 to GetArrayLength(Texts) - 1 do
  begin
    Duplicate := KelvoCrtWcsdup(Texts[Index]);
    KelvoWritePointer(Result + Index * 4, Duplicate, 4);
  end;
end;

procedure KelvoListFree(List: Cardinal);
var
  Entry, Index: Cardinal;
begin
  if List = 0 then
    Exit;
  Index := 0;
  repeat
    KelvoReadPointer(Entry, List + Index * 4, 4);
    if Entry <> 0 then
      KelvoCrtFree(Entry);
    Index := Index + 1;
  until Entry = 0;
  KelvoCrtFree(List);
end;

{ The helpers: each returns the status and gives the error code and text (a String, '' when
  the library gave none). }
function KelvoInstall(PackageUri: String; Dependencies: TArrayOfString;
  DeploymentOptions: Integer; var ErrorCode: Cardinal; var ErrorText: String): Cardinal;
var
  List, Text: Cardinal;
begin
  List := KelvoListNew(Dependencies);
  Text := 0;
  Result := kelvoInstallPackage(PackageUri, List, DeploymentOptions, ErrorCode, Text);
  ErrorText := KelvoTakeText(Text);
  KelvoListFree(List);
end;

function KelvoInstallForAllUsers(PackageUri: String; Dependencies: TArrayOfString;
  PackageFamilyName: String; Provision: Boolean; var ErrorCode: Cardinal;
  var ErrorText: String): Cardinal;
var
  List, Text: Cardinal;
  ProvisionByte: Byte;
begin
  List := KelvoListNew(Dependencies);
  Text := 0;
  ProvisionByte := 0;
  if Provision then
    ProvisionByte := 1;
  Result := kelvoInstallPackageForAllUsers(PackageUri, List, ErrorCode, Text, PackageFamilyName,
    ProvisionByte);
  ErrorText := KelvoTakeText(Text);
  KelvoListFree(List);
end;

function KelvoRegister(PackageFullName: String; Dependencies: TArrayOfString;
  DeploymentOptions: Integer; var ErrorCode: Cardinal; var ErrorText: String): Cardinal;
var
  List, Text: Cardinal;
begin
  List := KelvoListNew(Dependencies);
  Text := 0;
  Result := kelvoRegisterPackage(PackageFullName, List, DeploymentOptions, ErrorCode, Text);
  ErrorText := KelvoTakeText(Text);
  KelvoListFree(List);
end;

function KelvoUninstall(PackageFullName: String; var ErrorCode: Cardinal;
  var ErrorText: String): Cardinal;
var
  Text: Cardinal;
begin
  Text := 0;
  Result := kelvoUninstallPackage(PackageFullName, ErrorCode, Text);
  ErrorText := KelvoTakeText(Text);
end;

function KelvoUninstallForAllUsers(PackageFullName, PackageFamilyName: String;
  var ErrorCode: Cardinal; var ErrorText: String): Cardinal;
var
  Text: Cardinal;
begin
  Text := 0;
  Result := kelvoUninstallPackageForAllUsers(PackageFullName, ErrorCode, Text, PackageFamilyName);
  ErrorText := KelvoTakeText(Text);
end;

function KelvoLaunch(LaunchUri: String; var ErrorCode: Cardinal;
  var ErrorText: String): Cardinal;
var
  Text: Cardinal;
begin
  Text := 0;
  Result := kelvoLaunchPackage(LaunchUri, 0, ErrorCode, Text);
  ErrorText := KelvoTakeText(Text);
end;

function KelvoIsInstalledForCurrentUser(PackageFullName: String; var Installed: Boolean;
  var ErrorCode: Cardinal; var ErrorText: String): Cardinal;
var
  Text: Cardinal;
  Answer: Byte;
begin
  Text := 0;
  Answer := 0;
  Result := kelvoIsPackageInstalledForCurrentUser(PackageFullName, Answer, ErrorCode, Text);
  Installed := Answer <> 0;
  ErrorText := KelvoTakeText(Text);
end;

function KelvoIsFamilyInstalledForCurrentUser(PackageFamilyName: String;
  var Installed: Boolean; var ErrorCode: Cardinal; var ErrorText: String): Cardinal;
var
  Text: Cardinal;
  Answer: Byte;
begin
  Text := 0;
  Answer := 0;
  Result := kelvoIsPackageWithFamilyNameInstalledForCurrentUser(PackageFamilyName, Answer,
    ErrorCode, Text);
  Installed := Answer <> 0;
  ErrorText := KelvoTakeText(Text);
end;

function KelvoIsInstalledForAnyUser(PackageFullName: String; var Installed: Boolean;
  var ErrorCode: Cardinal; var ErrorText: String): Cardinal;
var
  Text: Cardinal;
  Answer: Byte;
begin
  Text := 0;
  Answer := 0;
  Result := kelvoIsPackageInstalledForAnyUser(PackageFullName, Answer, ErrorCode, Text);
  Installed := Answer <> 0;
  ErrorText := KelvoTakeText(Text);
end;

function KelvoGetUsers(PackageFullName: String; var Users: TArrayOfString;
  var ErrorCode: Cardinal; var ErrorText: String): Cardinal;
var
  List, Text: Cardinal;
begin
  List := 0;
  Text := 0;
  Result := kelvoGetInstalledPackageUsers(PackageFullName, List, ErrorCode, Text);
  ErrorText := KelvoTakeText(Text);
  if Result = KELVO_SUCCESS then
    Users := KelvoTakeUsers(List)
  else
    SetArrayLength(Users, 0);
end;

{ The length protocol: the size with no buffer, then the name into a buffer of it. On
  success the length holds the size given, one unit more than the name. ResourceId '' is
  none. }
function KelvoFullName(Name, Version, Architecture, Publisher, ResourceId: String;
  var FullName: String): Cardinal;
var
  Resource, NameLength: Cardinal;
begin
  FullName := '';
  Resource := 0;
  if ResourceId <> '' then
    Resource := KelvoCrtWcsdup(ResourceId);
  NameLength := 0;
  Result := kelvoGetPackageFullName(Name, Version, Architecture, Publisher, Resource, '', NameLength);
  if Result = KELVO_BUFFER_TOO_SMALL then
  begin
    SetLength(FullName, NameLength);
    Result := kelvoGetPackageFullName(Name, Version, Architecture, Publisher, Resource, FullName,
      NameLength);
    if Result = KELVO_SUCCESS then
      SetLength(FullName, NameLength - 1)
    else
      FullName := '';
  end;
  if Resource <> 0 then
    KelvoCrtFree(Resource);
end;

function KelvoFamilyName(Name, Architecture, Publisher, ResourceId: String;
  var FamilyName: String): Cardinal;
var
  Resource, NameLength: Cardinal;
begin
  FamilyName := '';
  Resource := 0;
  if ResourceId <> '' then
    Resource := KelvoCrtWcsdup(ResourceId);
  NameLength := 0;
  Result := kelvoGetPackageFamilyName(Name, Architecture, Publisher, Resource, '', NameLength);
  if Result = KELVO_BUFFER_TOO_SMALL then
  begin
    SetLength(FamilyName, NameLength);
    Result := kelvoGetPackageFamilyName(Name, Architecture, Publisher, Resource, FamilyName,
      NameLength);
    if Result = KELVO_SUCCESS then
      SetLength(FamilyName, NameLength - 1)
    else
      FamilyName := '';
  end;
  if Resource <> 0 then
    KelvoCrtFree(Resource);
end;
