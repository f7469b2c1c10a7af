//EARLY    PROC
//S1       EXEC PGM=IEFBR14
//         PEND
//MYJOB    JOB 1,'ME'
//LATE     PROC
//S2       EXEC PGM=IEFBR14
//         PEND
//RUN      EXEC EARLY
