// An uncaught refusal of #async ends the script; no timer was made.
#print('before');
#async(0 - 5, () => { #print('never'); });
#print('never either');
