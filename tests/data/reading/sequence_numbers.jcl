//CMTJOB   JOB (ACCT),'CMT TEST',CLASS=A                                00000100
//STEP1    EXEC PGM=IEFBR14                                             00000200
//DD1      DD DSN=MY.OLD.DATA,                                          00000300
//            DISP=SHR                                                  00000400
//DD2      DD SYSOUT=*                                                  00000500
//SYSIN    DD *                                                         00000600
  SORT FIELDS=(1,10,CH,A)                                               00000700
/*                                                                      00000800
//STEP2    EXEC PGM=SORT                                                00000900
//                                                                      00001000
