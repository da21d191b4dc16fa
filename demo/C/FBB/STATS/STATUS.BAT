@ECHO OFF
REM LOG.T, the forwarding report of December, from the weekly logs copied here
corvelan-logreport --first 2026-12-01 --last 2026-12-31 --callsign EA4BBS FBBLOG*.* > LOG.T
DEL FBBLOG??.*
REM Reporte 07
