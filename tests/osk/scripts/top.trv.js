// A script in the top directory includes relative to it.
#print(#include('top_helper'));
