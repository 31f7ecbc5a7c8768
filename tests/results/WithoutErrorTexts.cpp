// Loaded ahead of the client libraries (LD_PRELOAD) in a child of
// test_readers: every failure text they give is empty, as some builds and
// failures give none. The status calls are untouched, so a failure still
// says it is one.
extern "C" {

char *PQerrorMessage(const void *conn);
char *PQresultErrorMessage(const void *result);
const char *mysql_error(void *mysql);
const char *sqlite3_errmsg(void *db);

char *PQerrorMessage(const void *)
{
    static char empty[] = "";
    return empty;
}

char *PQresultErrorMessage(const void *)
{
    static char empty[] = "";
    return empty;
}

const char *mysql_error(void *)
{
    return "";
}

const char *sqlite3_errmsg(void *)
{
    return "";
}

} // extern "C"
