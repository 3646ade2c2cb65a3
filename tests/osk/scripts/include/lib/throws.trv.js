#print('throws runs');
throw OSKCustomError('from the include');
