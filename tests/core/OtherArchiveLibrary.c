/* Another archive library, as a host may have one loaded (another version,
   or one linked into the host with its names exported): a function of the
   name that libzip calls inside itself, which fails every call. */
int zip_source_stat (void* source, void* info)
{
    (void) source;
    (void) info;
    return -1;
}
