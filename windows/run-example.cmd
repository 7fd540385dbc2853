@echo off
rem Runs zandrel.exe on the example mail setup in examples\netmail, in the
rem folder this file was unpacked to, and ends with zandrel's exit status.
rem The example's CONFIG.DOG names the mail directory C:\NET\, so for this
rem one run drive C: stands for the example's folder.
setlocal
set "example=%~dp0examples\netmail"
if not exist "%example%\CONFIG.DOG" (
  echo run-example.cmd: no examples\netmail\CONFIG.DOG beside it 1>&2
  exit /b 1
)
set "ZANDREL_DRIVE_C=%example%"
pushd "%example%"
"%~dp0zandrel.exe" %*
set status=%errorlevel%
popd
endlocal & exit /b %status%
