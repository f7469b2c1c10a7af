//PARMJOB  JOB (ACCT),'PARM TEST',CLASS=A                               00000010
//STEP1    EXEC PGM=REPORT,PARM='FIRST PART OF A LONG PARMLIST THAT RUN 00000020
//             S ON TO COLUMN 71 AND GOES ON',                          00000030
//             REGION=0M                                                00000040
//SYSPRINT DD SYSOUT=*                                                  00000050
