@echo off
rem Inicia o servidor dedicado de @JOGO@ (@PACOTE@) a partir desta pasta.
cd /d "%~dp0.."
call "%~dp0servidor.env.cmd"
"bin\@SERVIDOR@" --config config\servidor.json
