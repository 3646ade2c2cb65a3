#print('never runs');
let x = (1 + ;
