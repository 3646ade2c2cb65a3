#print('in the include');
throw OSKCustomError('raised in the include');
