//SYMDFLT  JOB (ACCT),'DEFAULTS',CLASS=A
//* Procedure defaults that hold symbols take those in force at the call
//BUILD    PROC HLQ=&SYSUID,STAGE=&ENV,TEMP3=TEMPNAME,SYM6=&TEMP3
//MAKE     EXEC PGM=MYPGM,PARM='&SYM6'
//OUT      DD DSN=&HLQ..&STAGE..DATA,DISP=(NEW,CATLG,DELETE),
//            UNIT=SYSDA,SPACE=(TRK,1)
//         PEND
//         SET ENV=PROD
//C1       EXEC BUILD
//C2       EXEC BUILD,HLQ=FIN
//         SET ENV=TEST
//C3       EXEC BUILD
