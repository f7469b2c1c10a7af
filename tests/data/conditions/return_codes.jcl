//RCJOB    JOB (ACCT),'RETURN CODES',CLASS=A
//S3       EXEC PGM=EXTR2
//S4       EXEC PGM=LOAD2
//         IF (S4.RC = 2) THEN
//S5       EXEC PGM=IEFBR14
//         ENDIF
//         IF (S4.RC > 4095) THEN
//S6       EXEC PGM=IEFBR14
//         ENDIF
//         IF (RC = 4 AND RC = 8) THEN
//S7       EXEC PGM=IEFBR14
//         ENDIF
