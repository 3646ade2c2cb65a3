if (a) {} else while (b) {}
for (;;) {}
try {} x = 1;
switch (x) { y; }
let 5 = 1; a=-1; f(,a); [1,,2]; {a: 1, a: 2}; x = 3000000000; x = return 1