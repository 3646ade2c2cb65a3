#include('lib/fails');
