//REXXJOB  JOB 1
//TSO      EXEC PGM=IKJEFT01
//SYSTSPRT DD SYSOUT=*
//SYSTSIN  DD *
  /* REXX */
  SAY 'HELLO'
   /* still data */
/*
//NEXT     EXEC PGM=IEFBR14
//IN       DD DATA,DLM=@@
//INNER    JOB 2
//S        EXEC PGM=X
@@
//XFER     XMIT DEST=NODE2
//REMOTE   JOB 3
//R1       EXEC PGM=Y
/*
