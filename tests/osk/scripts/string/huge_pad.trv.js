// An uncaught refusal ends the script at the call.
let width = 65536 * 65536;
#print('before');
#pad('x', 'left', width, ' ');
#print('never');
