@echo off
rem Drask's step of a game host's turn: run it after the host has processed
rem the turn and before the players' result files are made. Ends with 0 when
rem the turn may go on; otherwise with drask's status, after showing what
rem drask said (--quiet leaves out its "Debug" lines). In the host's batch
rem file:
rem     call C:\GameHost\drask-turn.bat
rem     if errorlevel 1 exit /b 1
rem Set these here, or in the environment. Leave the trailing backslash off
rem a folder: "C:\GameHost\" would reach drask with a quote at its end.
rem The settings are expanded between exclamation marks (delayed
rem expansion): cmd reads a value expanded between percent signs once more,
rem and a percent sign in a game folder's name would cut the line there.
setlocal EnableExtensions EnableDelayedExpansion
if not defined DRASK_HOST_DIR set "DRASK_HOST_DIR=C:\GameHost"
if not defined DRASK_GAME set "DRASK_GAME=games\alpha"
if not defined DRASK set "DRASK=C:\Tools\drask-0.50-windows-x86_64\drask.exe"
rem How many seconds drask waits while another run holds the game.
if not defined DRASK_WAIT set "DRASK_WAIT=300"

rem Drask reads Drask.ini and writes Drask.log and Drask.history in the
rem folder it runs from.
cd /d "!DRASK_HOST_DIR!"
if errorlevel 1 exit /b 1
set "console=%TEMP%\drask-turn-%RANDOM%.txt"

"!DRASK!" --quiet --wait=!DRASK_WAIT! "!DRASK_GAME!" > "!console!" 2>&1
set /a status=!ERRORLEVEL!

if %status% equ 0 goto done
if %status% equ 1 set "advice=stop: read the line above; it says what could not be done, then run this again"
if %status% equ 22 set "advice=ship.hst could not be read: make it readable, then run this again"
if %status% equ 64 set "advice=the command line is wrong: mend DRASK_GAME in this file"
if %status% equ 65 set "advice=the host must decide: nothing was done; the line above says what was found and the ways on"
if %status% equ 73 set "advice=nothing changed: mend what the line above names, then run this again"
if %status% equ 74 set "advice=nothing was done: mend what the lines above name, then run this again"
if %status% equ 75 set "advice=another run still held the game after !DRASK_WAIT! seconds: run this again when it has ended"
if not defined advice set "advice=unexpected status: read the lines above"
type "!console!"
echo drask-turn.bat: drask !DRASK_GAME! ended with status !status!: !advice!

:done
del "!console!" 2> nul
exit /b !status!
