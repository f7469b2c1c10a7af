//SYMPLACE JOB (ACCT),'PLACES',CLASS=A
//LIBS     JCLLIB ORDER=MY.PROCS
//JOBLIB   DD DSN=&JL..LOAD,DISP=SHR
//* Undefined symbols in every place a statement can hold one
//C        EXEC SYMP,PG=PGM1,TIME=&TM,RG=&CR
//S2.OUT   DD SYSOUT=&CL
//S2.NEW   DD DSN=X.&Q,DISP=SHR
//RUN      EXEC PGM=&RP,REGION=&RR,PARM='&QUOTED'
//D        DD DSN=A.B,DISP=SHR,UNIT=&U
//P        DD PATH='/u/&QUOTED'
