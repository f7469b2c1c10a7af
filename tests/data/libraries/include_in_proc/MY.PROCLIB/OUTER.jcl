//OUTER    PROC
//O        EXEC INNER
