let counter = () => { let box = null; return (w) => { if (w == 0) { box = { x: 'in the scope' }; } return box; }; };
let step = counter();
let drop_step = () => { step(0); step = null; return 1; };
#async(0, () => { #print(step(drop_step())); });
let list = [{ x: 'first' }];
let drop_list = () => { list :+ { x: 'appended' }; list = null; return [{ x: 'last' }]; };
#async(0, () => { let r = list + drop_list(); #print(r); });
let runs = 0;
#async(0, () => { runs++; list = [runs, { n: runs }]; if (runs < 3) { return 0; } });
