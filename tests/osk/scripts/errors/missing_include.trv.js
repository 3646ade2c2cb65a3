#print('before');
#include('lib/absent');
