// Library-internal access to the KXL parser object, for the tests (not exported).
#ifndef TELLVAR_QVKXLPARSE_INTERNAL_H
#define TELLVAR_QVKXLPARSE_INTERNAL_H

#include "nldb.h"
#include "qvikxlparse.h"

// The database that a QViKxlParse made by CreateQVKxlParse owns.
NldbDatabase *QVKxlParse_database(QViKxlParse *object);

#endif
