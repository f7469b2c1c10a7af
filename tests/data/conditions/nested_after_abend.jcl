//NESTED   JOB (ACCT),'NESTED IFS AFTER AN ABEND',CLASS=A
//CHECK    PROC
//S1       EXEC PGM=X
//E5       EXEC PGM=X
//         IF (ABEND = FALSE) THEN
//         IF (NOT E5.ABEND) THEN
//T12      EXEC PGM=Y
//         ELSE
//E14      EXEC PGM=W
//         ENDIF
//         ENDIF
//         PEND
//C1       EXEC CHECK
//S1       EXEC PGM=X
//S2       EXEC PGM=X
//         IF (S2.RUN) THEN
//T3       EXEC PGM=Y
//         ELSE
//         IF (¬ABEND) THEN
//T4       EXEC PGM=Y
//         ENDIF
//         ENDIF
