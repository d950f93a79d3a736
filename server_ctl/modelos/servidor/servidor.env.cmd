@echo off
rem Ambiente do servidor dedicado de @JOGO@. Ponha aqui a senha de quem entra;
rem nenhuma senha vem preenchida.
set QUORIN_SENHA_SERVIDOR=
