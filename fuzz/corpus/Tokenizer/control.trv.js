switch (x) { case 1: { y = 'a\nb'; } default: { y = null; } }
try { throw MyError('bad'); } catch { MyError: (e) => { #print(e.reason); }, : (e) => {} }
a[] = 5; b = a:~; c = a:-0; d = c ? true : undefined;
