#print('before');
let x = 1 + 'a';
#print('never');
