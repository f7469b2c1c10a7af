//* comment before the job
//         ENDIF
//LOOSE    JOB 1,CLASS=A,CLASS=B
//S1       EXEC PGM=IEFBR14
//DD1      DD DSN=A.B,DISP=SHR,DISP=OLD
//BAD      FOO BAR=1
//         IF (S1.RC = 0) THEN
//S2       EXEC PGM=IEFBR14
//         IF (S2.RC = 0) THEN
//S3       EXEC PGM=IEFBR14
//P        PROC
//         PEND
//         DD DUMMY
//OUT      DD *
DATA WITHOUT DELIMITER
