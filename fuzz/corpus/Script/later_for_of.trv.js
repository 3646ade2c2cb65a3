let queue = [1, 2, 3, 4];
let table = { a: 1, b: 2, c: 3 };
#async(0, () => { for (v of queue) { if (v == 1) { queue[2] = { x: 'ahead' }; queue = []; } let junk = [v, { y: v }]; #print(#to_string(v)); } });
#async(0, () => { for (v of table) { if (v == 1) { table.c = { x: 'ahead' }; table = {}; } let junk = [v, { y: v }]; #print(v); } });
