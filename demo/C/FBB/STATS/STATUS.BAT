@ECHO OFF
REM Log report of the period: LOG.T in the stats directory
COPY FBBLOG.REP LOG.T
REM Reporte 07
