/* A library of the database library's name without its functions. */
int ferrox_no_database_functions (void)
{
    return 0;
}
